import assert from "node:assert/strict"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

const SCRIPTED = { FENK_ENGINE_SCRIPTED_AGENT: "1" }

async function engineCall(engine, method, path, body) {
  await engineReady(engine)
  const reply = await fetch(`${engine.baseUrl}${path}`, {
    method,
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: body ? JSON.stringify(body) : undefined,
  })
  assert.equal(reply.status, 200, `${method} ${path}`)
  return reply.json()
}

/// A manuscript with a target venue, and the finder opened for it from the venue's popover in the Plan.
async function openFinder({ openApp, startEngine }, title, env = {}) {
  const engine = await startEngine({ env: { ...SCRIPTED, ...env } })
  const manuscript = await engineCall(engine, "POST", "/v1/manuscripts", { title, root: null, status: "drafting" })
  await engineCall(engine, "PATCH", `/v1/manuscripts/${manuscript.manuscript_id}`, { venue_name: "Old Venue" })
  const { page, errors } = await openApp({ engine })
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  const row = page.getByRole("table", { name: "Deadlines" }).getByRole("row").filter({ hasText: title })
  await row.getByRole("button", { name: "Old Venue" }).click({ timeout: 15000 })
  await page.getByRole("button", { name: "Set venue by AI" }).click()
  const dialog = page.getByRole("dialog", { name: "Set venue by AI" })
  await dialog.waitFor()
  return { engine, manuscript, page, errors, row, dialog }
}

test("the venue finder proposes the agent's venues and sets one with its deadline and source as the target", async (context) => {
  const title = "Sparse attention [[script:venue-edge]]"
  const { engine, manuscript, page, errors, row, dialog } = await openFinder(context, title)

  const cards = dialog.locator(".venue-finder__card")
  await cards.first().waitFor({ timeout: 20000 })
  assert.deepEqual(await cards.locator(".venue-finder__name > span:first-child").allTextContents(), [
    "Scripted Journal",
    "Scripted Conference",
    "Scripted Letters",
  ])
  // A deadline read from a loopback page is dropped; a kind in lower case shows as a plain venue.
  const journal = cards.filter({ hasText: "Scripted Journal" })
  assert.equal(
    await journal.getByRole("link", { name: "source" }).getAttribute("href"),
    "https://cfp.example.org/scripted-journal",
  )
  await cards.filter({ hasText: "Scripted Conference" }).getByText("Deadline unknown").waitFor()
  await cards.filter({ hasText: "Scripted Letters" }).getByText("Venue", { exact: true }).waitFor()
  await dialog.getByText(/Deadlines link to the call-for-papers page/).waitFor()

  await journal.getByRole("button", { name: "Set as target" }).click()
  await dialog.waitFor({ state: "detached" })
  await row.getByRole("button", { name: "Scripted Journal" }).waitFor()
  const stored = (await engineCall(engine, "GET", "/v1/manuscripts")).manuscripts.find(
    (m) => m.manuscript_id === manuscript.manuscript_id,
  )
  assert.deepEqual(
    [stored.venue_id, stored.venue_name, stored.deadline, stored.deadline_source, stored.deadline_source_url],
    ["scripted-journal", "Scripted Journal", "2030-06-30", "venue", "https://cfp.example.org/scripted-journal"],
  )
  assert.equal(await page.getByText("NaN").count(), 0)
  assert.deepEqual(errors, [])
})

test("the venue finder asks for a signed-in web agent when none is ready", async (context) => {
  const env = { FENK_ENGINE_SCRIPTED_PROVIDERS: "codex=not-installed,claude=not-authenticated" }
  const { dialog, errors } = await openFinder(context, "Grant proposal", env)
  await dialog.getByText("A web-capable agent is required").waitFor({ timeout: 15000 })
  await dialog.getByRole("button", { name: "Close" }).click()
  await dialog.waitFor({ state: "detached" })
  assert.deepEqual(errors, [])
})
