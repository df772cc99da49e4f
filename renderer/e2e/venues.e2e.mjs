import assert from "node:assert/strict"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

async function createManuscript(engine, title) {
  await engineReady(engine)
  const reply = await fetch(`${engine.baseUrl}/v1/manuscripts`, {
    method: "POST",
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ title, root: null, status: "drafting" }),
  })
  assert.equal(reply.status, 200)
}

test("Venues: a venue is tracked and untracked with undo, set as a target that choosing it again removes, and the Plan's popover shares its star", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  await createManuscript(engine, "Thesis")
  const { page, errors } = await openApp({ engine })
  await page.getByRole("button", { name: "Venues", exact: true }).first().click()

  // The catalogue shows first; a search narrows it to the venue.
  await page.getByRole("article", { name: "Nature", exact: true }).waitFor({ timeout: 15000 })
  await page.getByRole("searchbox", { name: "Search venues" }).fill("neural computation")
  const card = page.getByRole("article", { name: "Neural Computation" })
  await card.waitFor()
  await page.getByText(/^\d+ results?$/).waitFor()
  const homepage = card.getByRole("link", { name: /Journal page/ })
  assert.equal(await homepage.getAttribute("href"), "https://direct.mit.edu/neco")
  assert.equal(await homepage.getAttribute("rel"), "noopener noreferrer")

  await card.getByRole("button", { name: "Track" }).click()
  await page.getByRole("radio", { name: "Tracked 1" }).click()
  assert.equal(await page.getByRole("searchbox", { name: "Search tracked venues" }).inputValue(), "neural computation")
  const tracked = page.getByRole("article", { name: "Neural Computation" })
  await tracked.getByRole("button", { name: "Tracked" }).click()
  await tracked.waitFor({ state: "detached" })
  await page.getByText("Untracked").waitFor()
  await page.getByRole("button", { name: "Undo" }).click()
  await tracked.waitFor()
  await page.getByRole("radio", { name: "Tracked 1" }).waitFor()

  // Set as target, from the tracked list.
  await tracked.getByRole("button", { name: "Set as target" }).click()
  const menu = page.getByRole("menu", { name: "Set as target venue for" })
  await menu.getByRole("menuitem", { name: "Thesis" }).click()
  await page.getByText("Set as target for Thesis").waitFor()

  // The Plan shows the target; its popover sees the same tracked list, and untracking there reaches the screen.
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  const row = page.getByRole("table", { name: "Deadlines" }).getByRole("row").filter({ hasText: "Thesis" })
  await row.getByRole("button", { name: "Neural Computation" }).click()
  const popover = page.getByRole("dialog", { name: "Venue: Neural Computation" })
  await popover.getByRole("button", { name: "Untrack venue" }).click({ timeout: 10000 })
  await popover.getByRole("button", { name: "Track venue" }).waitFor()
  await page.keyboard.press("Escape")
  await popover.waitFor({ state: "detached" })
  await page.getByRole("button", { name: "Venues", exact: true }).first().click()
  await page.getByRole("radio", { name: "Tracked", exact: true }).waitFor()
  await page.getByText("No venues tracked yet").waitFor()

  // Choosing the manuscript that already aims at the venue removes its target.
  await page.getByRole("radio", { name: "Discover" }).click()
  await page.getByRole("article", { name: "Neural Computation" }).getByRole("button", { name: "Set as target" }).click()
  await page
    .getByRole("menuitem", { name: /Thesis/ })
    .getByLabel("Current target")
    .waitFor()
  await page.getByRole("menuitem", { name: /Thesis/ }).click()
  await page.getByText("Removed target venue from Thesis").waitFor()
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  await row.getByRole("button", { name: "Set venue" }).waitFor()

  assert.deepEqual(errors, [])
})

test("the Plan's venue card removes a manuscript's target venue", async ({ openApp, startEngine }) => {
  const engine = await startEngine()
  await createManuscript(engine, "Thesis")
  const { manuscripts } = await (
    await fetch(`${engine.baseUrl}/v1/manuscripts`, { headers: { Authorization: `Bearer ${engine.token}` } })
  ).json()
  await fetch(`${engine.baseUrl}/v1/manuscripts/${manuscripts[0].manuscript_id}`, {
    method: "PATCH",
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ venue_id: "neural-computation", venue_name: "Neural Computation" }),
  })
  const { page, errors } = await openApp({ engine })
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  const row = page.getByRole("table", { name: "Deadlines" }).getByRole("row").filter({ hasText: "Thesis" })
  await row.getByRole("button", { name: "Neural Computation" }).click({ timeout: 15000 })
  await page
    .getByRole("dialog", { name: "Venue: Neural Computation" })
    .getByRole("button", { name: "Remove target" })
    .click()
  await row.getByRole("button", { name: "Set venue" }).waitFor()
  assert.deepEqual(errors, [])
})

test("Venues: an acronym finds its journal, operator characters are only text, and an empty search says only the local catalogue was searched", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  await engineReady(engine)
  const { page, errors } = await openApp({ engine })
  await page.getByRole("button", { name: "Venues", exact: true }).first().click()
  await page.getByRole("article", { name: "Nature", exact: true }).waitFor({ timeout: 15000 })
  const search = page.getByRole("searchbox", { name: "Search venues" })

  await search.fill("PNAS")
  await page.getByRole("article", { name: /^Proceedings of the National Academy of Sciences/ }).waitFor()
  await page.getByText("1 result", { exact: true }).waitFor()

  await search.fill('" OR 1=1 --')
  await page.getByText("No matches found").waitFor()
  await page.getByText("Only the local catalogue was searched. Online catalogues are turned off.").waitFor()
  assert.equal(await page.getByRole("article").count(), 0)
  assert.deepEqual(errors, [])
})
