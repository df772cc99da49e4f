// The common citations' network in the Library against the real engine: two papers citing the same two works
// (from the loopback catalogue) are drawn as a network; a work saved from its card lands in the library, and a
// paper's "Show in library" selects it in the table. Nodes are found by their colours on the canvas.
import assert from "node:assert/strict"
import { colorPatches, settledPatches } from "./support/canvasColors.mjs"
import { engineReady } from "./support/engine.mjs"
import { startFakeCatalogue } from "./support/fakeCatalogue.mjs"
import { test } from "./support/harness.mjs"

const BIB = `
@article{alpha2020, title={Alpha Study}, author={Ng, Ana}, year={2020}, doi={10.1000/citing-a}}
@article{beta2021, title={Beta Study}, author={Ode, Ben}, year={2021}, doi={10.1000/citing-b}}
`
const ACCENT = 0x1a60cc // The user's papers.
const OTHER_VENUE = 0x6b7178 // "Venue n" names no known kind of venue.

async function engineCall(engine, method, path, body) {
  const reply = await fetch(engine.baseUrl + path, {
    method,
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(reply.ok, `${method} ${path}: ${reply.status} ${await reply.clone().text()}`)
  return reply.status === 204 ? null : reply.json()
}

test("the common citations network saves a work from its card and shows a paper in the library", async ({
  openApp,
  startEngine,
}) => {
  const catalogue = await startFakeCatalogue()
  try {
    const engine = await startEngine({ env: catalogue.environment })
    await engineReady(engine)
    await engineCall(engine, "POST", "/v1/references/import", { content: BIB, format: "bibtex" })
    const { references } = await engineCall(engine, "GET", "/v1/references")
    for (const paper of references)
      await engineCall(engine, "POST", `/v1/references/${encodeURIComponent(paper.paper_id)}/citations/fetch`)

    const { page, errors } = await openApp({ engine, contextOptions: { viewport: { width: 1280, height: 800 } } })
    await page.getByRole("heading", { name: "Fenk" }).waitFor()
    await page.keyboard.press("Control+2")
    await page.getByText("2 in library").waitFor({ timeout: 15000 })
    await page.getByRole("button", { name: "Common citations" }).click()
    await page.locator(".common-citations__title").first().waitFor({ timeout: 15000 })
    await page.getByRole("radio", { name: "Network" }).click()

    const network = page.getByRole("img", { name: "Citation network" })
    await page.getByText("Laying out the network…").waitFor({ state: "detached", timeout: 15000 })
    assert.equal((await settledPatches(network, ACCENT)).length, 2)
    const works = await colorPatches(network, OTHER_VENUE)
    assert.equal(works.length, 2, JSON.stringify(works))

    await page.mouse.click(works[0].x, works[0].y)
    const card = page.getByRole("region", { name: "Selected node" })
    const title = await card.locator(".citation-network__card-title").textContent()
    assert.match(title, /^Shared work [12]$/)
    await card.getByText(/cited by 2 of yours$/).waitFor()
    await card.getByRole("button", { name: "+ Save to library" }).click()
    await card.getByText("in library ✓").waitFor()
    const saved = await engineCall(engine, "GET", "/v1/references")
    assert.ok(saved.references.some((paper) => paper.title === title))

    const [paper] = await colorPatches(network, ACCENT)
    await page.mouse.click(paper.x, paper.y)
    const paperTitle = await card.locator(".citation-network__card-title").textContent()
    await card.getByText("In your library").waitFor()
    await card.getByRole("button", { name: "Show in library" }).click()
    await page
      .locator('[role="option"][aria-selected="true"]')
      .filter({ hasText: paperTitle })
      .waitFor({ timeout: 15000 })
    assert.deepEqual(errors, [])
  } finally {
    await catalogue.close()
  }
})
