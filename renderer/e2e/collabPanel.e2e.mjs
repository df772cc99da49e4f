// The collaboration panel in Chromium, over a local-only session (no sync server): its invite, presence, a
// comment anchored at the editor's cursor and jumped back to, and a shared version saved and restored.
import assert from "node:assert/strict"
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { join } from "node:path"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

const MAIN = "Quokkas smile.\nWombats dig.\n"

function paperOnDisk(files = { "main.tex": MAIN }) {
  const root = mkdtempSync(join(tmpdir(), "fenk-collab-panel-"))
  for (const [name, text] of Object.entries(files)) writeFileSync(join(root, name), text)
  const tree = () => readdirSync(root).map((name) => ({ type: "file", name, path: name, editable: true }))
  const events = { emit: async () => {} }
  const write =
    (reason) =>
    async ({ relPath, content }) => {
      writeFileSync(join(root, relPath), content)
      await events.emit("project:changed", { root, reason, paths: [relPath] })
      return null
    }
  const commands = {
    project_open_root: ({ root: asked }) => ({ root: asked, name: "Quokkas", tree: tree() }),
    project_tree: tree,
    project_read: ({ relPath }) => readFileSync(join(root, relPath), "utf8"),
    project_write: write("project-write"),
    project_write_session_file: write("project-session-write"),
    project_save_version: () => ({ version: null, filesChanged: 0 }),
  }
  return { root, commands, events, remove: () => rmSync(root, { recursive: true, force: true }) }
}

const editorText = (editor) =>
  editor.evaluate((content) => [...content.querySelectorAll(".cm-line")].map((line) => line.textContent).join("\n"))
const cursorLine = (page) =>
  page.evaluate(() => getSelection().anchorNode?.parentElement?.closest(".cm-line")?.textContent ?? null)

async function eventually(read, expected, what) {
  let seen
  for (let i = 0; i < 50 && (seen = await read()) !== expected; i++) await new Promise((r) => setTimeout(r, 100))
  assert.equal(seen, expected, what)
}

/// The app over the project, with the manuscript listed in the rail.
async function openPaper(context, project) {
  const engine = await context.startEngine()
  await engineReady(engine)
  await fetch(`${engine.baseUrl}/v1/manuscripts`, {
    method: "POST",
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ title: "Quokkas", root: project.root, status: "drafting" }),
  })
  const contextOptions = { permissions: ["clipboard-read", "clipboard-write"] }
  const app = await context.openApp({ engine, commands: project.commands, contextOptions })
  project.events.emit = app.host.emit
  await app.page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Quokkas" }).click()
  return app
}

test("the collaboration panel runs a local-only session: invite, presence, comments and shared versions", async (context) => {
  const project = paperOnDisk()
  try {
    const { page, errors } = await openPaper(context, project)
    await page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "Files" }).click()
    await page.getByRole("navigation", { name: "Project files" }).getByText("main.tex").dblclick()
    const editor = page.locator('.cm-content[aria-label="Edit main.tex"]')
    await editor.waitFor()

    await page.getByRole("button", { name: "Live session" }).click()
    const panel = page.getByRole("dialog", { name: "Live session" })
    assert.equal(await panel.getByLabel("Sync server URL").inputValue(), "")
    await panel.getByRole("button", { name: "Start a session" }).click()
    await panel.getByText("Local-only — no sync server configured", { exact: true }).waitFor()
    await panel.getByText("In this session (1)").waitFor()
    assert.equal(await panel.getByRole("listitem").first().textContent(), "Anonymous(you)")

    // Without a server there is no secret: the invite is the room id alone.
    await panel.getByRole("button", { name: "Copy invite" }).click()
    await panel.getByRole("button", { name: "Invite copied" }).waitFor()
    assert.match(await page.evaluate(() => navigator.clipboard.readText()), /^wq-[0-9a-f]{32}$/)

    // A comment anchored at the start of the second line, jumped back to from the first.
    await editor.getByText("Wombats dig.").click()
    await page.keyboard.press("Home")
    await panel.getByPlaceholder("Comment at the cursor…").fill("Dig where?")
    await panel.getByPlaceholder("Comment at the cursor…").press("Enter")
    const comment = panel.getByRole("listitem", { name: "Comment by Anonymous" })
    assert.equal(await comment.locator(".collab-comment__text").textContent(), "Dig where?")
    await editor.getByText("Quokkas smile.").click()
    await comment.getByRole("button", { name: "Jump" }).click()
    await eventually(() => cursorLine(page), "Wombats dig.", "the cursor at the comment's line")

    // A shared version saved, the text changed, and the version restored over it.
    await panel.getByPlaceholder("Label this version…").fill("Before burrows")
    await panel.getByRole("button", { name: "Save" }).click()
    await editor.getByText("Wombats dig.").click()
    await page.keyboard.press("End")
    await page.keyboard.type(" Deep burrows.")
    await eventually(() => editorText(editor), "Quokkas smile.\nWombats dig. Deep burrows.\n", "the edit")
    await panel.getByRole("button", { name: "Restore" }).first().click()
    await eventually(() => editorText(editor), MAIN, "the restored text")
    await panel.getByText("Before restore — Before burrows").waitFor()

    await comment.getByRole("button", { name: "Delete comment" }).click()
    await panel.getByText("No comments on this file yet.").waitFor()
    await page.keyboard.press("Escape")
    await panel.waitFor({ state: "detached" })
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("in the continuous manuscript a comment is anchored in the chapter the cursor is in, and listed with it", async (context) => {
  const project = paperOnDisk({ "main.tex": "Preface.\n\\input{burrows}\nEnd.\n", "burrows.tex": MAIN })
  try {
    const { page, errors } = await openPaper(context, project)
    const chapter = page.locator('.wq-concat .cm-content[aria-label="Edit burrows.tex"]')
    await chapter.waitFor()
    await page.getByRole("button", { name: "Live session" }).click()
    const panel = page.getByRole("dialog", { name: "Live session" })
    await panel.getByRole("button", { name: "Start a session" }).click()
    await panel.getByText("In this session (1)").waitFor()

    await chapter.getByText("Wombats dig.").click()
    await page.keyboard.press("Home")
    await panel.getByPlaceholder("Comment at the cursor…").fill("Dig where?")
    await panel.getByRole("button", { name: "Add" }).click()
    const comment = panel.getByRole("listitem", { name: "Comment by Anonymous" })
    assert.equal(await comment.locator(".collab-comment__file").textContent(), "burrows.tex")
    await page.locator('.wq-concat .cm-content[aria-label="Edit main.tex"]').getByText("Preface.").click()
    await comment.getByRole("button", { name: "Jump" }).click()
    await eventually(() => cursorLine(page), "Wombats dig.", "the cursor at the comment's line in the chapter")
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})
