import assert from "node:assert/strict"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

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

test(
  "the Plan changes a manuscript's status and deadline, filters by status and removes after confirming",
  async ({ openApp, startEngine }) => {
    const engine = await startEngine()
    await engineCall(engine, "POST", "/v1/manuscripts", { title: "Thesis", root: null, status: "drafting" })
    const grant = await engineCall(engine, "POST", "/v1/manuscripts", {
      title: "Grant",
      root: null,
      status: "drafting",
    })
    await engineCall(engine, "PATCH", `/v1/manuscripts/${grant.manuscript_id}`, { deadline: "TBA 2026" })
    const { page, errors } = await openApp({ engine })
    await page.getByRole("button", { name: "Plan", exact: true }).first().click()
    const list = page.getByRole("table", { name: "Deadlines" })
    await list.getByRole("row").filter({ hasText: "Thesis" }).waitFor({ timeout: 15000 })
    // An unparsable deadline is no deadline: no "D-NaN" anywhere.
    assert.equal(await page.getByText("NaN").count(), 0)

    // Status through the pill's menu, then the scope chips follow it.
    const thesis = list.getByRole("row").filter({ hasText: "Thesis" })
    await thesis.getByRole("button", { name: "Status: Drafting" }).click()
    await page.getByRole("menuitemradio", { name: "Submitted" }).click()
    await thesis.getByRole("button", { name: "Status: Submitted" }).waitFor()
    await page.getByRole("button", { name: /^Submitted\s*1$/ }).click()
    await list.getByRole("row").filter({ hasText: "Grant" }).waitFor({ state: "detached" })
    await page.getByRole("button", { name: /^Under review\s*0$/ }).click()
    await page.getByText("Nothing in this filter.").waitFor()
    await page.getByRole("button", { name: /^All\s*2$/ }).click()

    // A deadline picked in the calendar is stored as the local day and shown as a day count.
    await thesis.getByRole("button", { name: "Set deadline" }).click()
    const calendar = page.getByRole("dialog", { name: "Pick a deadline" })
    const today = new Date()
    await calendar.getByRole("button", { name: String(today.getDate()), exact: true }).click()
    await thesis.getByText("Due today").waitFor()
    // Both changes reached the engine: a reloaded page shows them.
    await page.reload()
    await page.getByRole("button", { name: "Plan", exact: true }).first().click()
    await thesis.getByText("Due today").waitFor({ timeout: 15000 })
    await thesis.getByRole("button", { name: "Status: Submitted" }).waitFor()

    // Removal asks first; cancelling keeps it.
    const sidebarRow = page.locator(".kit-side-row", { hasText: "Thesis" })
    await sidebarRow.hover()
    await sidebarRow.getByLabel("Remove from Plan").click()
    await page
      .getByRole("dialog", { name: "Remove this manuscript from the Plan?" })
      .getByText("The folder on disk is not deleted.")
      .waitFor()
    await page.getByRole("button", { name: "Cancel" }).click()
    assert.equal(await thesis.count(), 1)
    await sidebarRow.hover()
    await sidebarRow.getByLabel("Remove from Plan").click()
    await page.getByRole("button", { name: "Remove", exact: true }).click()
    await thesis.waitFor({ state: "detached" })
    await page.reload()
    await page.getByRole("button", { name: "Plan", exact: true }).first().click()
    await list.getByRole("row").filter({ hasText: "Grant" }).waitFor({ timeout: 15000 })
    assert.equal(await thesis.count(), 0)
    assert.deepEqual(errors, [])
  },
  { timeoutMs: 120000 },
)
