// The Library's detail pane against the real engine: a row opens its facts, the abstract translates, and the
// paper is cited into a manuscript from the pane and, with a second paper, from the context menu; a paper the
// search hides is shown when another screen selects it.
import assert from "node:assert/strict"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

const BIB = `
@article{turing1950, title={Computing Machinery and Intelligence}, author={Turing, Alan}, year={1950},
  journal={Mind}, doi={10.1093/mind/LIX.236.433}, abstract={Can machines think?}}
@article{shannon1948, title={A Mathematical Theory of Communication}, author={Shannon, Claude}, year={1948},
  journal={Bell System Technical Journal}}
`

async function engineCall(engine, method, path, body) {
  const reply = await fetch(engine.baseUrl + path, {
    method,
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(reply.ok, `${method} ${path}: ${reply.status}`)
  return reply.status === 204 ? null : reply.json()
}

test("a row opens its details; the paper is cited from the pane and the menu; a hidden paper is selected by request", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine({ env: { FENK_ENGINE_TEST_TRANSLATOR: "1" } })
  await engineReady(engine)
  await engineCall(engine, "POST", "/v1/references/import", { content: BIB, format: "bibtex" })
  await engineCall(engine, "POST", "/v1/manuscripts", { title: "Draft", root: null })
  const { page, errors } = await openApp({ engine })
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await page.keyboard.press("Control+2")
  await page.getByText("2 in library").waitFor({ timeout: 15000 })

  // A click opens the Detail tab with the paper's facts, its key resolved by the engine.
  await page.getByRole("option").filter({ hasText: "Computing Machinery" }).click()
  const pane = page.locator(".paper-detail")
  await pane.getByRole("heading", { name: "Computing Machinery and Intelligence" }).waitFor()
  await pane.getByText("Alan Turing · 1950 · Mind").waitFor()
  await pane.getByRole("button", { name: "Copy citekey turing1950" }).waitFor()
  await pane.getByText("10.1093/mind/lix.236.433").waitFor()
  assert.equal(
    await pane.getByRole("link", { name: "Open the publisher page" }).getAttribute("href"),
    "https://doi.org/10.1093/mind/lix.236.433",
  )
  await pane.getByText("No file attached yet.").waitFor()

  // No cited works are stored; the pane asks the catalogue, which is off here, and says so.
  await pane.getByRole("button", { name: "Cited references" }).click()
  await pane.getByText("Fetching cited works needs the online catalogues, which are turned off").waitFor()

  // The abstract goes through the engine's translator and back without a second request.
  await pane.getByRole("button", { name: /한국어로 번역/ }).click()
  await pane.getByText("[ko] Can machines think?").waitFor()
  await pane.getByRole("button", { name: /Show original/ }).click()
  await pane.getByText("Can machines think?", { exact: true }).waitFor()

  // Cite: the manuscript has no folder, so it is linked and the pane says why nothing was written.
  await pane.getByRole("button", { name: "Cite", exact: true }).click()
  const menu = page.getByRole("menu", { name: "Add to manuscript bibliography" })
  await menu.getByText("no folder").waitFor()
  await menu.getByRole("menuitem", { name: /Draft/ }).click()
  await pane
    .getByText("Added 1 reference to “Draft” — set a project folder in the Workspace to write references.bib.")
    .waitFor()

  // Both rows, cited from the context menu: the outcome is the banner above the table.
  await page
    .getByRole("option")
    .filter({ hasText: "Mathematical Theory" })
    .click({ modifiers: ["Control"] })
  await page.getByText("2 references selected").waitFor()
  await page.getByRole("option").filter({ hasText: "Mathematical Theory" }).click({ button: "right" })
  const actions = page.getByRole("menu", { name: "Reference actions" })
  assert.equal(await actions.getByRole("menuitem", { name: "Open PDF" }).count(), 0)
  await actions.getByRole("menuitem", { name: "Add to manuscript bibliography" }).click()
  await actions.getByRole("menuitem", { name: "Draft" }).click()
  const banner = page.getByText(
    "Added 2 references to “Draft” — set a project folder in the Workspace to write references.bib.",
  )
  await banner.waitFor()
  await page.getByRole("button", { name: "Dismiss cite summary" }).click()
  await banner.waitFor({ state: "detached" })

  // Each paper is now linked to the manuscript, once.
  const { references } = await engineCall(engine, "GET", "/v1/references")
  assert.deepEqual(
    references.map((paper) => paper.manuscript_count),
    [1, 1],
  )

  // Another screen asks for a paper the search hides: it is selected and shown, though not in the table.
  await page.getByRole("button", { name: "Agent", exact: true }).click()
  await page.getByPlaceholder("Search your library — titles, authors, journals, abstracts…").fill("Mathematical")
  await page.getByText("1 in library").waitFor()
  const turing = references.find((paper) => paper.citekey === "turing1950")
  await page.evaluate(
    (id) => window.dispatchEvent(new CustomEvent("wq:select-paper", { detail: { id } })),
    turing.paper_id,
  )
  await pane.getByRole("heading", { name: "Computing Machinery and Intelligence" }).waitFor()
  assert.equal(await page.getByRole("option").count(), 1)
  assert.deepEqual(errors, [])
})
