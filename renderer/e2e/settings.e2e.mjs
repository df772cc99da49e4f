import assert from "node:assert/strict"
import { test } from "./support/harness.mjs"

async function openSettingsSection(page, section) {
  await page.getByRole("button", { name: "Profile" }).click()
  await page.getByRole("menuitem", { name: "Settings" }).click()
  const dialog = page.getByRole("dialog", { name: "Settings" })
  await dialog.getByRole("button", { name: section }).click()
  return dialog
}

test("About shows the real engine's capabilities and notes", async ({ openApp, startEngine }) => {
  const engine = await startEngine()
  const { page, errors } = await openApp({ engine })
  const dialog = await openSettingsSection(page, "About")
  const rows = dialog.getByRole("list", { name: "Engine capabilities" })
  await rows.waitFor({ timeout: 15000 })
  const lines = (await rows.getByRole("listitem").allInnerTexts()).map((text) => text.replace(/\s+/g, " ").trim())
  assert.deepEqual(lines, [
    "Embeddings (semantic retrieval) off",
    "Retrieval index on",
    "Chat streaming on",
    "Reranking off",
  ])
  await dialog.getByText(/^Venue catalogue: \d+ venues\.$/).waitFor()
  assert.deepEqual(errors, [])
})

test("About says the engine is not reachable when the connection gives up", async ({ openApp }) => {
  const { page } = await openApp({
    commands: { engine_connection: () => null, engine_state: () => ({ status: "failed", generation: 1 }) },
  })
  const dialog = await openSettingsSection(page, "About")
  await dialog.getByText("Engine not reachable — Local engine not reachable").waitFor({ timeout: 15000 })
})
