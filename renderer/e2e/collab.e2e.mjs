// A live session between two windows in Chromium: two browser contexts, each with its own copy of the project
// on disk (folders of the same name, as on two machines), joined through the test sync server on 127.0.0.1.
import assert from "node:assert/strict"
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { dirname, join } from "node:path"
import { startCollabSyncServer } from "../test-support/collabSyncServer.mjs"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

const MAIN = "\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n"

function tree(root, folder = "") {
  return readdirSync(join(root, folder))
    .sort()
    .map((name) => {
      const path = folder ? `${folder}/${name}` : name
      return statSync(join(root, path)).isDirectory()
        ? { type: "dir", name, path, children: tree(root, path) }
        : { type: "file", name, path, editable: true }
    })
}

/// One participant's copy of the project: a folder named "paper" and the commands that read and write it.
function paperOnDisk(files) {
  const root = join(mkdtempSync(join(tmpdir(), "fenk-collab-")), "paper")
  const write = (path, text) => {
    mkdirSync(dirname(join(root, path)), { recursive: true })
    writeFileSync(join(root, path), text)
  }
  for (const [path, text] of Object.entries(files)) write(path, text)
  const events = { emit: async () => {} }
  const writer =
    (reason) =>
    async ({ relPath, content }) => {
      write(relPath, content)
      await events.emit("project:changed", { root, reason, paths: [relPath] })
      return null
    }
  const commands = {
    project_open_root: ({ root: asked }) => ({ root: asked, name: "paper", tree: tree(asked) }),
    project_tree: () => tree(root),
    project_read: ({ relPath }) => readFileSync(join(root, relPath), "utf8"),
    project_write: writer("project-write"),
    project_write_session_file: writer("project-session-write"),
    project_save_version: () => ({ version: null, filesChanged: 0 }),
  }
  return {
    root,
    commands,
    events,
    read: (path) => readFileSync(join(root, path), "utf8"),
    remove: () => rmSync(dirname(root), { recursive: true, force: true }),
  }
}

async function openPaper({ openApp }, engine, title, project) {
  await fetch(`${engine.baseUrl}/v1/manuscripts`, {
    method: "POST",
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ title, root: project.root, status: "drafting" }),
  })
  const app = await openApp({ engine, commands: project.commands })
  project.events.emit = app.host.emit
  const { page } = app
  await page
    .getByRole("navigation", { name: "Sections" })
    .getByRole("button", { name: title })
    .click({ timeout: 15000 })
  await page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "Files" }).click()
  await page.getByRole("navigation", { name: "Project files" }).getByText("main.tex").dblclick()
  await page.locator('.cm-content[aria-label="Edit main.tex"]').waitFor()
  return app
}

const editorText = (page) =>
  page
    .locator('.cm-content[aria-label="Edit main.tex"]')
    .evaluate((content) => [...content.querySelectorAll(".cm-line")].map((line) => line.textContent).join("\n"))

async function eventually(read, expected, what) {
  let seen
  for (let i = 0; i < 80 && (seen = await read()) !== expected; i++) await new Promise((r) => setTimeout(r, 100))
  assert.equal(seen, expected, what)
}

/// Opens the panel, names the server, and starts a session (or joins one with `invite`).
async function startLive(page, server, invite) {
  await page.getByRole("button", { name: "Live session" }).click()
  const panel = page.getByRole("dialog", { name: "Live session" })
  await panel.getByLabel("Sync server URL").fill(server)
  if (invite) {
    await panel.getByRole("textbox", { name: "Invite" }).fill(invite)
    await panel.getByRole("button", { name: "Join" }).click()
  } else {
    await panel.getByRole("button", { name: "Start a session" }).click()
  }
  await panel.getByText("Connected", { exact: true }).waitFor({ timeout: 10000 })
}

/// Ann's and Bob's windows on their own copies of the paper, both on the test sync server; `adjust` may change
/// Bob's commands before his window opens.
async function twoWindows(context, body, adjust = () => {}) {
  const server = await startCollabSyncServer()
  const ann = paperOnDisk({ "main.tex": MAIN })
  const bob = paperOnDisk({ "main.tex": MAIN })
  adjust(bob)
  try {
    const engine = await context.startEngine()
    await engineReady(engine)
    const [a, b] = await Promise.all([
      openPaper(context, engine, "Paper of Ann", ann),
      openPaper(context, engine, "Paper of Bob", bob),
    ])
    await body({ server, ann, bob, a, b })
    assert.deepEqual([...a.errors, ...b.errors], [])
  } finally {
    await server.close()
    ann.remove()
    bob.remove()
  }
}

test("two windows in a live session see each other's typing, and both write it to their own disk", (context) =>
  twoWindows(context, async ({ server, ann, bob, a, b }) => {
    await startLive(a.page, server.url)
    const [{ roomId, secret }] = server.connections
    await startLive(b.page, server.url, `${roomId}#${secret}`)

    await a.page.locator('.cm-content[aria-label="Edit main.tex"]').getByText("Quokkas smile.").click()
    await a.page.keyboard.press("End")
    await a.page.keyboard.type(" Together.")
    const typed = MAIN.replace("Quokkas smile.", "Quokkas smile. Together.")
    await eventually(() => editorText(b.page), typed, "Bob's editor")

    await b.page.locator('.cm-content[aria-label="Edit main.tex"]').getByText("\\end{document}").click()
    await b.page.keyboard.press("ControlOrMeta+End")
    await b.page.keyboard.type("% Bob was here")
    await eventually(() => editorText(a.page), `${typed}% Bob was here`, "Ann's editor")
    await eventually(() => ann.read("main.tex"), `${typed}% Bob was here`, "Ann's disk")
    await eventually(() => bob.read("main.tex"), `${typed}% Bob was here`, "Bob's disk")
  }))

test("joining a room that already holds a file keeps the unsaved typing it replaces in a Before joining version", (context) => {
  const versions = []
  return twoWindows(
    context,
    async ({ server, a, b }) => {
      await startLive(a.page, server.url)
      const [{ roomId, secret }] = server.connections

      await b.page.locator('.cm-content[aria-label="Edit main.tex"]').getByText("Quokkas smile.").click()
      await b.page.keyboard.press("End")
      await b.page.keyboard.type(" Bob's unsaved line.")
      const mine = MAIN.replace("Quokkas smile.", "Quokkas smile. Bob's unsaved line.")
      await eventually(() => editorText(b.page), mine, "Bob's typing")

      await startLive(b.page, server.url, `${roomId}#${secret}`)
      const panel = b.page.getByRole("dialog", { name: "Live session" })
      await panel.getByText("Your unsaved edits to main.tex were saved in the version “Before joining”").waitFor()
      assert.deepEqual(versions, [{ label: "Before joining", main: mine }])
      await eventually(() => editorText(b.page), MAIN, "Bob's editor with the room's text")
    },
    (bob) => {
      bob.commands.project_save_version = ({ label }) => {
        versions.push({ label, main: bob.read("main.tex") })
        return { version: null, filesChanged: 1 }
      }
    },
  )
})
