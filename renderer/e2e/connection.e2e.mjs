import assert from "node:assert/strict"
import { test } from "./support/harness.mjs"

// The engine answers 503 until it has warmed up: wait for its /health to say ready.
async function engineReady(engine) {
  for (let tries = 0; tries < 100; tries++) {
    const health = await fetch(`${engine.baseUrl}/health`).then((reply) => reply.json(), () => null)
    if (health?.ready) return
    await new Promise((done) => setTimeout(done, 100))
  }
  throw new Error("the engine did not become ready")
}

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
  await page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Connection check" }).waitFor({ timeout: 15000 })
  assert.ok(host.callsOf("engine_connection").length >= 1)
  assert.deepEqual(errors, [])
})
