import assert from "node:assert/strict"
import { test } from "./support/harness.mjs"

test("the page reaches ready against the real engine on loopback", async ({ openApp, startEngine }) => {
  const engine = await startEngine()
  const { page, host, errors } = await openApp({ engine })
  const status = page.getByTestId("engine-status")
  await status.and(page.locator('[data-status="ready"]')).waitFor({ timeout: 15000 })
  assert.equal(await status.textContent(), "Local engine ready")
  assert.ok(host.callsOf("engine_connection").length >= 1)
  assert.deepEqual(errors, [])
})
