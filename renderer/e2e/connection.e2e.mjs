import assert from "node:assert/strict"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

test("the page reaches ready against the real engine on loopback", async ({ openApp, startEngine }) => {
  const engine = await startEngine()
  await engineReady(engine)
  // A record only the engine holds shows up once the connection is ready and the shell asked for it.
  const created = await fetch(`${engine.baseUrl}/v1/manuscripts`, {
    method: "POST",
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ title: "Connection check", root: null }),
  })
  assert.equal(created.status, 200)
  const { page, host, errors } = await openApp({ engine })
  await page
    .getByRole("navigation", { name: "Sections" })
    .getByRole("button", { name: "Connection check" })
    .waitFor({ timeout: 15000 })
  assert.ok(host.callsOf("engine_connection").length >= 1)
  assert.deepEqual(errors, [])
})
