// The Library's Common citations against the real engine: two papers whose cited works came from the (fake)
// catalogue share two works, which the view lists and saves into the library; offline, the view says why it is empty.
import assert from "node:assert/strict"
import { engineReady } from "./support/engine.mjs"
import { startFakeCatalogue } from "./support/fakeCatalogue.mjs"
import { test } from "./support/harness.mjs"

const BIB = `
@article{alpha2020, title={Alpha Study}, author={Ng, Ana}, year={2020}, doi={10.1000/citing-a}}
@article{beta2021, title={Beta Study}, author={Ode, Ben}, year={2021}, doi={10.1000/citing-b}}
@article{gamma2022, title={Gamma Notes}, author={Pym, Cy}, year={2022}}
`

async function engineCall(engine, method, path, body) {
  const reply = await fetch(engine.baseUrl + path, {
    method,
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(reply.ok, `${method} ${path}: ${reply.status} ${await reply.clone().text()}`)
  return reply.status === 204 ? null : reply.json()
}

test("works two papers cite are common citations of the library, not of a one-paper collection; one is saved", async ({
  openApp,
  startEngine,
}) => {
  const catalogue = await startFakeCatalogue()
  try {
    const engine = await startEngine({ env: catalogue.environment })
    await engineReady(engine)
    await engineCall(engine, "POST", "/v1/references/import", { content: BIB, format: "bibtex" })
    const { references } = await engineCall(engine, "GET", "/v1/references")
    for (const paper of references.filter((paper) => paper.doi))
      await engineCall(engine, "POST", `/v1/references/${encodeURIComponent(paper.paper_id)}/citations/fetch`)

    const { page, errors } = await openApp({ engine })
    await page.getByRole("heading", { name: "Fenk" }).waitFor()
    await page.keyboard.press("Control+2")
    await page.getByText("3 in library").waitFor({ timeout: 15000 })
    await page.getByRole("button", { name: "Common citations" }).click()

    // The works only one paper cites, and the one without a title, are not listed.
    const list = page.locator(".common-citations__list")
    const rows = list.getByRole("listitem").filter({ has: page.locator(".common-citations__title") })
    await rows.first().waitFor({ timeout: 15000 })
    assert.deepEqual(await rows.locator(".common-citations__title").allTextContents(), [
      "Shared work 2",
      "Shared work 1",
    ])
    const first = list.getByRole("listitem", { name: "Shared work 1" })
    await first.getByText("Venue 1 · Author 1 · 2001").waitFor()
    await first.getByText("cited by 2 of your papers").waitFor()
    assert.deepEqual((await first.locator(".common-citations__citing-title").allTextContents()).sort(), [
      "Alpha Study",
      "Beta Study",
    ])
    const doi = first.getByRole("link", { name: "DOI" })
    assert.equal(await doi.getAttribute("href"), "https://doi.org/10.1000/w1")
    assert.equal(await doi.getAttribute("title"), "Open DOI 10.1000/w1")

    await first.getByRole("button", { name: "+ Save" }).click()
    await first.getByText("in library ✓").waitFor()
    await page.getByRole("button", { name: "All references" }).click()
    await page.getByText("4 in library").waitFor({ timeout: 15000 })
    const saved = await engineCall(engine, "GET", "/v1/references")
    assert.ok(saved.references.some((paper) => paper.title === "Shared work 1" && paper.year === 2001))

    // Asked again, the engine itself now knows the saved work is in the library.
    await page.getByRole("button", { name: "Common citations" }).click()
    await list.getByRole("listitem", { name: "Shared work 1" }).getByText("in library ✓").waitFor({ timeout: 15000 })
    await list.getByRole("listitem", { name: "Shared work 2" }).getByRole("button", { name: "+ Save" }).waitFor()

    // A collection shown in the table becomes the view's scope; with one paper nothing can be shared.
    await page.getByRole("button", { name: "All references" }).click()
    await page.getByRole("button", { name: "New collection" }).click()
    await page.getByPlaceholder("Collection name", { exact: true }).fill("Reading")
    await page.keyboard.press("Enter")
    await page.getByRole("option").filter({ hasText: "Alpha Study" }).click({ button: "right" })
    const actions = page.getByRole("menu", { name: "Reference actions" })
    await actions.getByRole("menuitem", { name: "Add to collection" }).click()
    await actions.getByRole("menuitem", { name: "Reading" }).click()
    await page.locator(".library-collections__row", { hasText: "Reading" }).click()
    await page.getByText('1 in "Reading"').waitFor()
    await page.getByRole("button", { name: "Common citations" }).click()
    await page.getByText("No common citations in “Reading” yet").waitFor({ timeout: 15000 })
    await page.getByText("This collection needs at least two papers before they can share citations.").waitFor()
    await page
      .getByText("Works cited by two or more papers in “Reading” (1 papers) - this topic's shared foundations.")
      .waitFor()
    // The scope selector widens it again; the table, shown again, is no longer limited to the collection.
    await page.getByLabel("Common citations scope").selectOption("")
    await list.getByRole("listitem", { name: "Shared work 2" }).waitFor({ timeout: 15000 })
    await page.getByRole("button", { name: "All references" }).click()
    await page.getByText("4 in library").waitFor()
    assert.deepEqual(errors, [])
  } finally {
    await catalogue.close()
  }
})

test("common citations say so when no cited works can be fetched, and when the engine is not reachable", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  await engineReady(engine)
  await engineCall(engine, "POST", "/v1/references/import", { content: BIB, format: "bibtex" })
  const online = await openApp({ engine })
  await online.page.keyboard.press("Control+2")
  await online.page.getByText("3 in library").waitFor({ timeout: 15000 })
  await online.page.getByRole("button", { name: "Common citations" }).click()
  await online.page.getByText("No common citations yet").waitFor({ timeout: 15000 })
  // This engine keeps off the online catalogues, so no cited works can come: the view says so, naming no variable.
  await online.page.getByText(/^The online catalogues are off, .* Settings › About shows whether they are on\.$/).waitFor()

  const offline = await openApp({ engine: null })
  await offline.page.keyboard.press("Control+2")
  await offline.page.getByRole("button", { name: "Common citations" }).click()
  await offline.page.locator(".common-citations").getByText("Local engine not reachable").waitFor({ timeout: 15000 })
  assert.deepEqual([...online.errors, ...offline.errors], [])
})
