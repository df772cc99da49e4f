// Importing through the Library's dialog against the real engine: PDFs come from the (scripted) native picker
// as paths, are stored and indexed, the tray follows them to the end, and deleting takes their stored PDFs along.
import assert from "node:assert/strict"
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs"
import { tmpdir } from "node:os"
import { basename, join } from "node:path"
import { fileURLToPath } from "node:url"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

const fixture = fileURLToPath(new URL("../../engine/tests/fixtures/three-pages.pdf", import.meta.url))

/// The shell's PDF store, played in Node: a folder the engine is told to trust, one sub-folder per paper.
async function pdfStore(engine) {
  await engineReady(engine) // The engine answers 503 while it warms up.
  const home = mkdtempSync(join(tmpdir(), "fenk-e2e-import-"))
  const root = join(home, "pdfs")
  mkdirSync(root)
  const reply = await fetch(engine.baseUrl + "/v1/fs/authorize-store", {
    method: "POST",
    headers: {
      Authorization: `Bearer ${engine.token}`,
      "X-WQ-Fs-Token": engine.fsToken,
      "Content-Type": "application/json",
    },
    body: JSON.stringify({ root }),
  })
  assert.ok(reply.ok, `authorize-store: ${reply.status}`)
  return {
    home,
    commands: {
      library_store_pdf: ({ paperId, sourcePath }) => {
        const folder = join(root, paperId)
        mkdirSync(folder, { recursive: true })
        copyFileSync(sourcePath, join(folder, basename(sourcePath)))
        return { path: join(folder, basename(sourcePath)) }
      },
      library_remove_pdfs: ({ paperId }) => rmSync(join(root, paperId), { recursive: true, force: true }),
    },
    folderOf: (paperId) => join(root, paperId),
    dispose: () => rmSync(home, { recursive: true, force: true }),
  }
}

test("PDFs picked in the import dialog are stored and indexed, the tray follows them, and delete removes them", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  const store = await pdfStore(engine)
  try {
    const picked = [join(store.home, "Smith 2021.pdf"), join(store.home, "missing.pdf")]
    copyFileSync(fixture, picked[0])
    const { page, host, errors } = await openApp({
      engine,
      commands: {
        ...store.commands,
        library_pick_import_files: () => picked.map((path) => ({ path, name: basename(path) })),
      },
    })
    await page.getByRole("heading", { name: "Fenk" }).waitFor()
    await page.keyboard.press("Control+2")
    await page.getByText("This library is empty.").waitFor({ timeout: 15000 })

    await page.getByRole("button", { name: "Import references" }).click()
    const dialog = page.getByRole("dialog", { name: "Import references" })
    await dialog.getByRole("button", { name: /Choose files or drop them here/ }).click()
    await dialog.waitFor({ state: "detached" })

    // One PDF is indexed; the other path is gone, and the engine says so.
    const tray = page.getByRole("region", { name: "Import progress" })
    await tray.getByText("1 failed").waitFor({ timeout: 20000 })
    await tray.getByText("file not found").waitFor()
    const [stored] = host.callsOf("library_store_pdf")
    assert.equal(stored.sourcePath, picked[0])
    await page.getByText("1 in library").waitFor()
    const detail = await (
      await fetch(`${engine.baseUrl}/v1/references/${encodeURIComponent(stored.paperId)}`, {
        headers: { Authorization: `Bearer ${engine.token}` },
      })
    ).json()
    assert.equal(detail.paper.index_status, "indexed")
    assert.equal(detail.files[0].path, join(store.folderOf(stored.paperId), "Smith 2021.pdf"))

    await tray.getByRole("button", { name: "Dismiss import progress" }).click()
    await tray.waitFor({ state: "detached" })

    const row = page.getByRole("option").first()
    await row.click({ button: "right" })
    const actions = page.getByRole("menu", { name: "Reference actions" })
    await actions.getByRole("menuitem", { name: "Delete from library…" }).click()
    await actions.getByRole("button", { name: "Delete" }).click()
    await page.getByText("Deleted 1 reference").waitFor()
    await page.getByText("This library is empty.").waitFor()
    assert.deepEqual(host.callsOf("library_remove_pdfs"), [{ paperId: stored.paperId }])
    assert.ok(!existsSync(store.folderOf(stored.paperId)))
    assert.deepEqual(errors, [])
  } finally {
    store.dispose()
  }
})
