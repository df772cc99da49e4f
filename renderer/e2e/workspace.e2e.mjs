// The manuscript workspace in Chromium: a project folder on disk served through the project commands (each
// write announced the way the shell announces it), the real engine for the manuscript record and indexing.
import assert from "node:assert/strict"
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs"
import { tmpdir } from "node:os"
import { dirname, join } from "node:path"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"
import { openProject } from "./support/openProject.mjs"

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

// The shell's search, plainly: case-insensitive substring matches, in the engine's snake_case answer.
function searchFiles(root, query, folder = "") {
  const files = []
  for (const node of tree(root, folder)) {
    if (node.type === "dir") {
      files.push(...searchFiles(root, query, node.path).files)
      continue
    }
    const matches = []
    readFileSync(join(root, node.path), "utf8")
      .split("\n")
      .forEach((preview, index) => {
        const column = preview.toLowerCase().indexOf(query.toLowerCase())
        if (column >= 0) matches.push({ line: index + 1, column, end_column: column + query.length, preview })
      })
    if (matches.length) files.push({ path: node.path, matches })
  }
  return { files, total_matches: files.reduce((n, f) => n + f.matches.length, 0), truncated: false }
}

// A project folder and the commands that read and change it, each change told through project:changed.
function projectOnDisk(files) {
  const root = mkdtempSync(join(tmpdir(), "fenk-workspace-"))
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true })
    writeFileSync(join(root, path), text)
  }
  const events = { emit: async () => {} }
  const changed = (reason, paths) => events.emit("project:changed", { root, reason, paths })
  const commands = {
    project_open_root: ({ root: asked }) => ({ root: asked, name: "Quokkas", tree: tree(asked) }),
    project_tree: () => tree(root),
    project_read: ({ relPath }) => readFileSync(join(root, relPath), "utf8"),
    project_write: async ({ relPath, content }) => {
      writeFileSync(join(root, relPath), content)
      await changed("project-write", [relPath])
      return null
    },
    project_rename: async ({ relPath, newName }) => {
      const to = join(dirname(relPath), newName).replace(/^\.\//, "")
      renameSync(join(root, relPath), join(root, to))
      await changed("project-rename", [relPath, to]) // Before the answer, as the shell does.
      return to
    },
    project_create_file: async ({ parent, name }) => {
      const path = parent ? `${parent}/${name}` : name
      if (existsSync(join(root, path))) throw `A file named "${name}" already exists`
      writeFileSync(join(root, path), "")
      await changed("project-create", [path])
      return path
    },
    project_create_folder: async ({ parent, name }) => {
      const path = parent ? `${parent}/${name}` : name
      if (existsSync(join(root, path))) throw `A folder named "${name}" already exists`
      mkdirSync(join(root, path))
      await changed("project-create", [path])
      return path
    },
    project_trash: async ({ relPath }) => {
      rmSync(join(root, relPath), { recursive: true })
      await changed("project-trash", [relPath])
      return null
    },
    project_reveal_path: () => null,
    project_search: ({ query }) => searchFiles(root, query),
    project_save_version: () => ({ version: null, filesChanged: 0 }),
    app_set_unsaved_edits: () => null,
    "plugin:process|exit": () => null,
  }
  return {
    root,
    commands,
    events,
    read: (path) => readFileSync(join(root, path), "utf8"),
    remove: () => rmSync(root, { recursive: true, force: true }),
  }
}

async function openWorkspace(context, files, shownFile = "main.tex") {
  const project = projectOnDisk(files)
  return { ...(await openProject(context, project, shownFile)), project }
}

// The source editor's text, line by line as it shows it (the documents here are small enough to show whole).
const editorText = (editor) =>
  editor.evaluate((content) => [...content.querySelectorAll(".cm-line")].map((line) => line.textContent).join("\n"))

async function waitForEditorText(editor, expected) {
  for (let i = 0; i < 50 && (await editorText(editor)) !== expected; i++) await new Promise((r) => setTimeout(r, 100))
  assert.equal(await editorText(editor), expected)
}

async function waitForDisk(project, path, expected) {
  for (let i = 0; i < 50 && project.read(path) !== expected; i++) await new Promise((r) => setTimeout(r, 100))
  assert.equal(project.read(path), expected)
}

test("the workspace edits and saves a file, reloads a clean one changed outside, and flags a dirty one", async (context) => {
  const { page, project, files, errors } = await openWorkspace(context, {
    "main.tex": "Quokkas\n",
    "sec/method.tex": "Counting\n",
  })
  try {
    await files.getByText("main.tex").click()
    const editor = page.getByRole("textbox", { name: "Edit main.tex" })
    await waitForEditorText(editor, "Quokkas\n")

    // Typing and Ctrl+S write the file; the write's own change event raises no conflict.
    await editor.press("Control+Home")
    await editor.press("End")
    await editor.pressSequentially(" smile")
    await editor.press("Control+s")
    await waitForDisk(project, "main.tex", "Quokkas smile\n")
    await page.waitForTimeout(300)
    assert.equal(await page.getByRole("alert").count(), 0)

    // An outside change to the clean file replaces its text silently.
    writeFileSync(join(project.root, "main.tex"), "Quokkas on Rottnest\n")
    await project.events.emit("project:changed", { root: project.root, reason: "external", paths: ["main.tex"] })
    await waitForEditorText(editor, "Quokkas on Rottnest\n")
    assert.equal(await page.getByRole("alert").count(), 0)

    // To a dirty file it shows the banner; keeping my edits and saving overwrites the disk.
    await editor.press("Control+End")
    await editor.pressSequentially("Mine.")
    writeFileSync(join(project.root, "main.tex"), "Theirs.\n")
    await project.events.emit("project:changed", { root: project.root, reason: "external", paths: ["main.tex"] })
    const banner = page
      .getByRole("alert")
      .filter({ hasText: "This file changed on disk while you have unsaved edits here." })
    await banner.waitFor()
    assert.equal(await editorText(editor), "Quokkas on Rottnest\nMine.")
    // Both touch the same lines: the banner says what keeping the edits costs before the user chooses.
    await banner.getByText("Keep my edits discards the change on disk; History keeps it as a version.").waitFor()
    await banner.getByRole("button", { name: "Keep my edits" }).click()
    await banner.waitFor({ state: "detached" })
    await editor.press("Control+s")
    await waitForDisk(project, "main.tex", "Quokkas on Rottnest\nMine.")

    // A prompt handed to the assistant opens the workspace's inspector and goes in as the user's message.
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent("fenk:ask-ai", { detail: { prompt: "Why do quokkas smile?" } })),
    )
    await page.getByText("Why do quokkas smile?").first().waitFor()

    // Closing a tab with unsaved edits asks first (its tab shows while another file is open).
    await editor.pressSequentially(" More.")
    await files.getByText("sec").click()
    await files.getByText("method.tex").dblclick()
    await page.getByRole("tab", { name: "main.tex" }).getByRole("button", { name: "Close main.tex" }).click()
    const confirm = page.getByRole("dialog", { name: "Discard unsaved changes to main.tex?" })
    await confirm.getByRole("button", { name: "Cancel" }).click()
    assert.equal(await page.getByRole("tab", { name: "main.tex" }).count(), 1)
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("the continuous view edits a manuscript across its files and its include lines, and a typed include splits it without losing the caret", async (context) => {
  const { page, project, errors } = await openWorkspace(context, {
    "main.tex": "\\begin{document}\n\\input{chapters/intro}\nClosing words.\n\\end{document}\n",
    "chapters/intro.tex": "Quokkas live on islands.\n",
    "chapters/extra.tex": "Extra chapter.\n",
  })
  try {
    const view = page.locator(".wq-concat")
    const dividers = () => view.locator(".wq-concat-divider").allInnerTexts()
    const segment = (i) => view.locator(".cm-content").nth(i)
    await view.locator(".wq-concat-divider", { hasText: "intro.tex" }).waitFor()
    assert.deepEqual(await dividers(), ["main.tex", "intro.tex", "main.tex"])
    // The include line stays, above its chapter; its line end is the file's, not a line to type on.
    assert.equal(await editorText(segment(0)), "\\begin{document}\n\\input{chapters/intro}")

    // One edit in the chapter, one in the main file after it; Ctrl+S writes each file.
    await segment(1).press("Control+Home")
    await segment(1).press("End")
    await segment(1).pressSequentially(" Mostly.")
    await segment(2).press("Control+Home")
    await segment(2).press("End")
    await segment(2).pressSequentially(" Thanks.")
    await segment(2).press("Control+s")
    await waitForDisk(project, "chapters/intro.tex", "Quokkas live on islands. Mostly.\n")
    await waitForDisk(
      project,
      "main.tex",
      "\\begin{document}\n\\input{chapters/intro}\nClosing words. Thanks.\n\\end{document}\n",
    )

    // Typing an include splices the chapter in once its brace closes, below the line, where the caret stays for
    // the next keys and Ctrl+S; the next edit, in the segment that moved, lands where it was typed.
    await segment(0).press("Control+Home")
    await segment(0).press("End")
    await segment(0).pressSequentially("\n\\input{chapters/extra}")
    await view.locator(".wq-concat-divider", { hasText: "extra.tex" }).waitFor()
    await page.keyboard.type(" % new")
    await page.keyboard.press("Control+s")
    await waitForDisk(
      project,
      "main.tex",
      "\\begin{document}\n\\input{chapters/extra} % new\n\\input{chapters/intro}\nClosing words. Thanks.\n\\end{document}\n",
    )
    assert.deepEqual(await dividers(), ["main.tex", "extra.tex", "main.tex", "intro.tex", "main.tex"])
    const last = view.locator(".cm-content").last()
    await last.press("Control+Home")
    await last.press("End")
    await last.pressSequentially(" Bye.")
    await last.press("Control+s")
    await waitForDisk(
      project,
      "main.tex",
      "\\begin{document}\n\\input{chapters/extra} % new\n\\input{chapters/intro}\nClosing words. Thanks. Bye.\n\\end{document}\n",
    )
    assert.equal(project.read("chapters/intro.tex"), "Quokkas live on islands. Mostly.\n")
    assert.equal(project.read("chapters/extra.tex"), "Extra chapter.\n")
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("the continuous view marks its unsaved edits, keeps its files' buffers when their tabs close, and asks before discarding them or quitting", async (context) => {
  const { page, host, project, files, errors } = await openWorkspace(context, {
    "main.tex": "\\begin{document}\n\\input{chapters/intro}\n\\end{document}\n",
    "chapters/intro.tex": "Quokkas live on islands.\n",
    "notes.tex": "Notes.\n",
  })
  try {
    const view = page.locator(".wq-concat")
    const tabStrip = page.getByRole("tablist", { name: "Workspace tabs" })
    const unsaved = page.getByRole("status").filter({ hasText: "Unsaved changes" })
    const intro = view.getByRole("textbox", { name: "Edit chapters/intro.tex" })
    await intro.waitFor()
    assert.equal(await tabStrip.count(), 0)

    // A chapter's tab closed while another file shows: back in the view, typing into it still saves.
    await files.getByText("chapters").click()
    await files.getByText("intro.tex").dblclick()
    await files.getByText("notes.tex").dblclick()
    await page.getByRole("tab", { name: "intro.tex" }).getByRole("button", { name: "Close intro.tex" }).click()
    await page.getByRole("tab", { name: "main.tex" }).click()
    await intro.waitFor()
    // The strip stays above the view while another file's tab is open, to go back to it.
    assert.equal(await tabStrip.getByRole("tab").count(), 2)
    await intro.press("Control+Home")
    await intro.press("End")
    await intro.pressSequentially(" Mostly.")
    await unsaved.filter({ hasText: "intro.tex" }).waitFor()
    await intro.press("Control+s")
    await waitForDisk(project, "chapters/intro.tex", "Quokkas live on islands. Mostly.\n")
    await unsaved.waitFor({ state: "detached" })

    // Unsaved typing shows in the view and on the main file's tab; closing that tab asks about the chapter.
    await intro.pressSequentially(" Often.")
    await unsaved.waitFor()
    await files.getByText("notes.tex").dblclick()
    const mainTab = page.getByRole("tab", { name: "main.tex" })
    await mainTab.getByLabel("Unsaved changes").waitFor()
    await mainTab.getByRole("button", { name: "Close main.tex" }).click()
    const confirm = page.getByRole("dialog", { name: "Discard unsaved changes to chapters/intro.tex?" })
    await confirm.getByRole("button", { name: "Cancel" }).click()
    await mainTab.click()
    assert.equal(await editorText(intro), "Quokkas live on islands. Mostly. Often.\n")
    await files.getByText("notes.tex").dblclick()
    await mainTab.getByRole("button", { name: "Close main.tex" }).click()
    await confirm.getByRole("button", { name: "Discard" }).click()
    await mainTab.waitFor({ state: "detached" })
    await page.getByRole("tab", { name: "notes.tex" }).getByRole("button", { name: "Close notes.tex" }).click()
    await waitForEditorText(intro, "Quokkas live on islands. Mostly.\n")
    assert.equal(await unsaved.count(), 0)
    assert.equal(project.read("chapters/intro.tex"), "Quokkas live on islands. Mostly.\n")

    // Quitting with unsaved edits asks first; saving writes them, then the app quits.
    await intro.press("Control+Home")
    await intro.press("End")
    await intro.pressSequentially(" Always.")
    await unsaved.waitFor()
    const told = () => host.callsOf("app_set_unsaved_edits").at(-1)?.unsaved
    for (let i = 0; i < 50 && told() !== true; i++) await page.waitForTimeout(100)
    assert.equal(told(), true)
    await host.emit("app:quit-requested", {})
    const ask = page.getByRole("dialog", { name: "Save changes before quitting?" })
    await ask.getByText("chapters/intro.tex").waitFor()
    assert.equal(host.callsOf("plugin:process|exit").length, 0)
    await ask.getByRole("button", { name: "Save all" }).click()
    await waitForDisk(project, "chapters/intro.tex", "Quokkas live on islands. Mostly. Always.\n")
    for (let i = 0; i < 50 && host.callsOf("plugin:process|exit").length === 0; i++) await page.waitForTimeout(100)
    assert.deepEqual(host.callsOf("plugin:process|exit"), [{ code: 0 }])
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("the source editor shows the assistant's edit and reading, and offers a selection to find citations", async (context) => {
  const { page, project, files, errors } = await openWorkspace(context, {
    "main.tex": "M\n",
    "sec/method.tex": "Counting quokkas\nat dawn\n",
  })
  try {
    await files.getByText("sec").click()
    await files.getByText("method.tex").dblclick()
    const editor = page.getByRole("textbox", { name: "Edit sec/method.tex" })
    await waitForEditorText(editor, "Counting quokkas\nat dawn\n")
    const send = (name, detail) =>
      page.evaluate(([n, d]) => window.dispatchEvent(new CustomEvent(n, { detail: d })), [name, detail])
    const edit = {
      phase: "editing",
      operation: "edit",
      relPath: "sec/method.tex",
      message: "Fenk is editing method.tex",
    }

    // Another root changes nothing; this one marks the hunk with its marker, and a cursor flies to it.
    await send("fenk:workspace-agent-editing", { ...edit, root: "/elsewhere", oldText: "dawn", newText: "dusk", at: 1 })
    await page.waitForTimeout(200)
    assert.equal(await page.locator(".wq-agent-edit-highlight").count(), 0)
    await send("fenk:workspace-agent-editing", {
      ...edit,
      root: project.root,
      oldText: "dawn",
      newText: "midday",
      at: 2,
    })
    assert.equal(await page.locator(".wq-agent-edit-highlight-editing").innerText(), "dawn")
    assert.equal(await page.locator(".wq-agent-edit-presence-label").innerText(), "Editing")
    await page.locator(".wq-agent-activity-cursor .wq-agent-activity-label", { hasText: "Writing · editing" }).waitFor()

    // A read of lines past the end tints the last line.
    await send("fenk:workspace-agent-focus", {
      operation: "read",
      relPath: "sec/method.tex",
      fromLine: 7,
      toLine: 9,
      message: "",
      at: 3,
    })
    assert.equal(await page.locator(".wq-agent-focus-line").count(), 1)
    assert.equal(await page.locator(".cm-line").last().getAttribute("class"), "cm-line wq-agent-focus-line")

    // A selection offers "✦ Find citations", which asks the assistant about the passage.
    await page.evaluate(() => {
      window.askedAi = []
      window.addEventListener("fenk:ask-ai", (event) => window.askedAi.push(event.detail.prompt))
    })
    await editor.press("Control+Home")
    await editor.press("Shift+End")
    await page.getByRole("button", { name: "✦ Find citations" }).dispatchEvent("mousedown")
    const [prompt] = await page.evaluate(() => window.askedAi)
    assert.match(prompt, /Find citations from my reference library for this passage:\n\n"""\nCounting quokkas\n"""/)
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("with several .tex files and no main.tex the user picks the main file, remembered for the project", async (context) => {
  const { page, project, errors } = await openWorkspace(
    context,
    { "draft.tex": "\\input{part}\nDraft.\n", "part.tex": "Part.\n", "old.tex": "Old.\n" },
    "draft.tex",
  )
  try {
    const picker = page.getByRole("region", { name: "Main TeX file" })
    await picker.getByText("Choose the main TeX file for this manuscript.").waitFor()
    assert.deepEqual(await picker.getByRole("button").allInnerTexts(), ["draft.tex", "old.tex", "part.tex"])
    await picker.getByRole("button", { name: "draft.tex" }).click()
    const view = page.locator(".wq-concat")
    await view.locator(".wq-concat-divider", { hasText: "part.tex" }).waitFor()
    assert.deepEqual(await view.locator(".wq-concat-divider").allInnerTexts(), ["draft.tex", "part.tex", "draft.tex"])
    const stored = await page.evaluate((root) => localStorage.getItem("fenk.projectMainTex:" + root), project.root)
    assert.equal(stored, "draft.tex")
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("a Markdown file previews beside its source, follows the typing, and the view switch picks the sides", async (context) => {
  const { page, project, files, errors } = await openWorkspace(context, {
    "main.tex": "M\n",
    "notes.md":
      '# Plan\n\n| Site | Count |\n|---|---|\n| Rottnest | 12 |\n\n- [x] census\n\n<img src=x onerror="window.pwned=1">\n',
  })
  try {
    await files.getByText("notes.md").dblclick()
    const editor = page.getByRole("textbox", { name: "Edit notes.md" })
    await editor.waitFor()
    await page.getByRole("button", { name: "Preview", exact: true }).click()
    const preview = page.getByRole("region", { name: "Preview of notes.md" })
    await preview.getByRole("cell", { name: "Rottnest" }).waitFor()
    assert.equal(await preview.getByRole("checkbox").isChecked(), true)
    assert.equal(await preview.locator("img").count(), 0)
    assert.equal(await page.evaluate(() => window.pwned), undefined)

    await editor.press("Control+End")
    await editor.pressSequentially("\nQuokkas **smile**.")
    await preview.locator("strong", { hasText: "smile" }).waitFor()

    // Reading only hides the source; writing only hides the preview; closing drops the switch.
    const views = page.getByRole("radiogroup", { name: "View" })
    await views.getByRole("radio", { name: "Reading", exact: true }).click()
    await editor.waitFor({ state: "detached" })
    await views.getByRole("radio", { name: "Writing", exact: true }).click()
    await preview.waitFor({ state: "detached" })
    await views.getByRole("radio", { name: "Writing + Reading" }).click()
    await preview.getByRole("button", { name: "Close preview" }).click()
    await preview.waitFor({ state: "detached" })
    assert.equal(await views.count(), 0)
    await editor.waitFor()
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("renaming a file with unsaved edits keeps its tab and its text under the new name", async (context) => {
  const { page, project, files, errors } = await openWorkspace(context, {
    "main.tex": "M\n",
    "sec/method.tex": "Counting\n",
  })
  try {
    await files.getByText("sec").click()
    await files.getByText("method.tex").dblclick()
    const editor = page.getByRole("textbox", { name: "Edit sec/method.tex" })
    await editor.press("Control+End")
    await editor.pressSequentially("Unsaved.")

    await files.getByText("method.tex").click({ button: "right" })
    await page.getByRole("menu", { name: "File actions" }).getByRole("menuitem", { name: "Rename" }).click()
    const name = files.getByRole("textbox", { name: "New name for method.tex" })
    await name.fill("protocol.tex")
    await name.press("Enter")
    const renamed = page.getByRole("textbox", { name: "Edit sec/protocol.tex" })
    await renamed.waitFor()
    assert.equal(await editorText(renamed), "Counting\nUnsaved.")
    assert.deepEqual(await page.getByRole("tab").allInnerTexts(), ["main.tex", "protocol.tex"])
    await renamed.press("Control+s")
    await waitForDisk(project, "sec/protocol.tex", "Counting\nUnsaved.")
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("a new empty manuscript offers the starting formats once; LaTeX seeds and opens its main file", async ({
  openApp,
}) => {
  const project = projectOnDisk({})
  try {
    const seeded = []
    const { page, host, errors } = await openApp({
      commands: {
        ...project.commands,
        project_default_base_dir: () => dirname(project.root),
        project_create: () => ({ root: project.root, name: "Thesis", isNew: true, tree: [] }),
        project_seed_files: ({ files }) => {
          for (const { relPath, content } of files) {
            mkdirSync(dirname(join(project.root, relPath)), { recursive: true })
            writeFileSync(join(project.root, relPath), content)
            seeded.push(relPath)
          }
          return null
        },
      },
    })
    project.events.emit = host.emit
    await page.getByRole("heading", { name: "Fenk" }).waitFor()
    await host.emit("menu:command", "new-manuscript")
    await page.getByRole("dialog", { name: "New manuscript" }).getByRole("textbox").fill("Thesis")
    await page.keyboard.press("Enter")
    const picker = page.getByRole("dialog", { name: "Choose a starting format" })
    await picker.getByText("Start “Thesis” in one of these formats. You can add more files anytime.").waitFor()
    assert.equal(await picker.getByRole("button", { name: /Word/ }).isDisabled(), true)
    await picker.getByRole("button", { name: /LaTeX/ }).click()
    await picker.waitFor({ state: "detached" })
    assert.ok(seeded.length > 0)
    // The seeded main file is the manuscript's: it opens in the continuous view.
    await page.locator(".wq-concat").getByRole("textbox", { name: "Edit main.tex" }).waitFor()
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("declining access to a manuscript's folder leaves the workspace empty", async ({ openApp, startEngine }) => {
  const engine = await startEngine()
  await engineReady(engine)
  await fetch(`${engine.baseUrl}/v1/manuscripts`, {
    method: "POST",
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ title: "Elsewhere", root: "/home/ada/elsewhere", status: "drafting" }),
  })
  const { page, host, errors } = await openApp({ engine, commands: { project_open_root: () => null } })
  await page
    .getByRole("navigation", { name: "Sections" })
    .getByRole("button", { name: "Elsewhere" })
    .click({ timeout: 15000 })
  await page.getByText("Open a paper from References or choose a manuscript from Home.").waitFor()
  assert.deepEqual(host.callsOf("project_open_root"), [{ root: "/home/ada/elsewhere" }])
  assert.equal(await page.getByRole("navigation", { name: "Project files" }).count(), 0)
  assert.deepEqual(errors, [])
})

test("the explorer creates, renames, copies the path of, reveals and deletes entries, with its toasts", async (context) => {
  const clipboard = { permissions: ["clipboard-read", "clipboard-write"] }
  const openApp = (options) => context.openApp({ ...options, contextOptions: clipboard })
  const { page, host, project, files, errors } = await openWorkspace(
    { ...context, openApp },
    { "main.tex": "M\n", "sec/method.tex": "Counting\n" },
  )
  const menu = page.getByRole("menu", { name: "File actions" })
  const toast = files.getByRole("status")
  const items = () => menu.getByRole("menuitem").allInnerTexts()
  try {
    // The empty area: create at the root; a clash keeps the field, with the shell's text.
    await files.locator(".explorer").click({ button: "right", position: { x: 60, y: 120 } })
    assert.deepEqual(await items(), ["New File", "New Folder", "Show in file manager"])
    await menu.getByRole("menuitem", { name: "New File" }).click()
    const fileName = files.getByRole("textbox", { name: "File name" })
    await page.keyboard.type("notes.tex")
    await page.keyboard.press("Enter")
    await page.getByRole("tab", { name: "notes.tex" }).waitFor()
    assert.equal(project.read("notes.tex"), "")
    await files.locator(".explorer").click({ button: "right", position: { x: 60, y: 140 } })
    await menu.getByRole("menuitem", { name: "New File" }).click()
    await page.keyboard.type("notes.tex")
    await page.keyboard.press("Enter")
    await toast.filter({ hasText: 'A file named "notes.tex" already exists' }).waitFor()
    assert.equal(await fileName.evaluate((field) => field === document.activeElement), true)
    await page.keyboard.press("Escape")
    await fileName.waitFor({ state: "detached" })

    // A collapsed folder opens to take a new folder.
    await files.getByText("sec").click({ button: "right" })
    assert.deepEqual(await items(), [
      "New File",
      "New Folder",
      "Rename",
      "Copy Relative Path",
      "Show in file manager",
      "Delete",
    ])
    await menu.getByRole("menuitem", { name: "New Folder" }).click()
    await files.getByText("method.tex").waitFor()
    await page.keyboard.type("figs")
    await page.keyboard.press("Enter")
    await files.getByText("figs").waitFor()
    assert.equal(statSync(join(project.root, "sec/figs")).isDirectory(), true)

    // Rename selects the stem; an unchanged name keeps the field open until Escape.
    await files.getByText("method.tex").click({ button: "right" })
    assert.deepEqual(await items(), ["Rename", "Copy Relative Path", "Show in file manager", "Delete"])
    await menu.getByRole("menuitem", { name: "Rename" }).click()
    const rename = files.getByRole("textbox", { name: "New name for method.tex" })
    assert.deepEqual(await rename.evaluate((field) => [field.selectionStart, field.selectionEnd]), [0, 6])
    await page.keyboard.press("Enter")
    assert.equal(await rename.count(), 1)
    await page.keyboard.press("Escape")
    await rename.waitFor({ state: "detached" })

    await files.getByText("method.tex").click({ button: "right" })
    await menu.getByRole("menuitem", { name: "Copy Relative Path" }).click()
    await toast.filter({ hasText: "Copied path" }).waitFor()
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "sec/method.tex")

    await files.locator(".explorer").click({ button: "right", position: { x: 60, y: 200 } })
    await menu.getByRole("menuitem", { name: "Show in file manager" }).click()
    assert.deepEqual(host.callsOf("project_reveal_path"), [{ root: project.root, relPath: "" }])

    // Deleting a file open with unsaved edits closes its tab without asking.
    await files.getByText("method.tex").dblclick()
    const editor = page.getByRole("textbox", { name: "Edit sec/method.tex" })
    await editor.press("Control+End")
    await editor.pressSequentially("Unsaved.")
    await files.getByText("method.tex").click({ button: "right" })
    await menu.getByRole("menuitem", { name: "Delete" }).click()
    await toast.filter({ hasText: "Moved “method.tex” to Trash" }).waitFor()
    await page.getByRole("tab", { name: "method.tex" }).waitFor({ state: "detached" })
    assert.equal(existsSync(join(project.root, "sec/method.tex")), false)
    assert.equal(await page.getByRole("dialog").count(), 0)
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("the outline jumps to a section of the manuscript, and a project search reveals its match", async (context) => {
  const { page, project, errors } = await openWorkspace(context, {
    "main.tex": "\\section{Intro}\nQuokkas smile.\n\\input{sec/method}\n\\section{End}\n",
    "sec/method.tex": "\\subsection{Aims}\nCount them.\n",
    "notes.tex": "Ideas\n    at dawn the quokkas wake\n",
  })
  const views = page.getByRole("navigation", { name: "Sidebar views" })
  // The text of the line holding the cursor, wherever the focus is.
  const cursorLine = () =>
    page.evaluate(() => getSelection().anchorNode?.parentElement?.closest(".cm-line")?.textContent)
  try {
    await views.getByRole("button", { name: "Outline" }).click()
    const aims = page.getByTitle("Jump to method.tex:1")
    await aims.waitFor()
    assert.equal(await aims.innerText(), "1.1\nAims")
    await page.getByRole("button", { name: "Collapse Intro" }).click()
    await aims.waitFor({ state: "detached" })
    await page.getByRole("button", { name: "Expand Intro" }).click()
    await aims.click()
    await page.waitForFunction(() =>
      getSelection().anchorNode?.parentElement?.closest(".cm-line")?.textContent?.includes("Aims"),
    )
    assert.equal(await cursorLine(), "\\subsection{Aims}")
    assert.equal(await page.getByRole("tab", { name: "method.tex" }).count(), 0)

    // A match in the manuscript is selected where it shows, in the continuous view.
    await views.getByRole("button", { name: "Search" }).click()
    await page.getByRole("searchbox", { name: "Search project" }).fill("quokka")
    await page.getByText("2 results in 2 files").waitFor()
    await page.getByTitle("Line 2").filter({ hasText: "smile" }).click()
    await page.waitForFunction(
      () => getSelection().toString() === "Quokka" && getSelection().anchorNode?.parentElement?.closest(".wq-concat"),
    )
    assert.equal(await cursorLine(), "Quokkas smile.")

    // A file outside the manuscript opens in a tab of its own with the match selected.
    const match = page.getByTitle("Line 2").filter({ hasText: "at dawn" })
    assert.equal(await match.locator("mark").innerText(), "quokka")
    await match.click()
    await page.getByRole("tab", { name: "notes.tex" }).waitFor()
    await page.waitForFunction(() => getSelection().toString() === "quokka")
    assert.equal(await cursorLine(), "    at dawn the quokkas wake")
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("a search match in a file of its own is scrolled just into view from below, however long its paragraph", async (context) => {
  // A paragraph written as one line, taller than the editor once wrapped, with the match on its last row.
  const words = Array.from({ length: 60 }, (_, i) => `Quokka ${i} smiles at the wallabies hopping by.`).join(" ")
  const lines = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => `Line ${from + i}.`).join("\n")
  const { page, project, errors } = await openWorkspace(context, {
    "main.tex": "\\documentclass{article}\n\\begin{document}\nShort.\n\\end{document}\n",
    "appendix.tex": `${lines(1, 80)}\n${words} Numbat.\n${lines(82, 160)}\n`,
  })
  try {
    await page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "Search" }).click()
    await page.getByRole("searchbox", { name: "Search project" }).fill("numbat")
    await page.getByTitle("Line 81").click()
    await page.getByRole("tab", { name: "appendix.tex" }).waitFor()
    await page.waitForFunction(() => getSelection().toString() === "Numbat")
    await page.waitForTimeout(200)
    // Placed nearest: the match came from below, so it stands at the editor's bottom edge, whole.
    const { top, bottom, height } = await page.evaluate(() => {
      const view = document.querySelector('.cm-content[aria-label="Edit appendix.tex"]').cmTile.root.view
      const edge = view.scrollDOM.getBoundingClientRect()
      const match = view.coordsAtPos(view.state.selection.main.from)
      return { top: match.top - edge.top, bottom: match.bottom - edge.top, height: edge.height }
    })
    assert.ok(top > height / 2 && bottom <= height, `match at ${top}–${bottom} of ${height}`)
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

// The project opened to the engine as the shell does, and a paper in the library to cite from it.
async function importQuokkaPaper(engine, project) {
  const asShell = { Authorization: `Bearer ${engine.token}`, "X-WQ-Fs-Token": engine.fsToken }
  const post = (path, body) =>
    fetch(`${engine.baseUrl}${path}`, {
      method: "POST",
      headers: { ...asShell, "Content-Type": "application/json" },
      body: JSON.stringify(body),
    }).then((reply) => assert.equal(reply.status, 200, path))
  await post("/v1/fs/authorize", { root: project.root })
  const bib = "@article{lovelace2021, title={Why quokkas smile}, author={Lovelace, Ada}, year={2021}, journal={Fauna}}"
  await post("/v1/references/import", { content: bib, format: "bibtex" })
}

test("linking a library paper writes references.bib, and its cite goes in at the cursor", async (context) => {
  const { page, engine, project, files, errors } = await openWorkspace(context, { "main.tex": "Quokkas smile.\n" })
  try {
    await importQuokkaPaper(engine, project)
    await files.getByText("main.tex").click()
    const editor = page.locator(".wq-concat .cm-content")
    await editor.click()
    await editor.press("Control+End")

    await page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "References" }).click()
    await page.getByRole("searchbox", { name: "Search your library to cite…" }).fill("quokkas")
    await page.getByRole("button", { name: "Add Why quokkas smile to this manuscript" }).click()
    await page.getByText("references.bib — 1 entry").waitFor()
    const written = project.read("references.bib")
    const key = /@\w+\{([^,]+),/.exec(written)?.[1]
    assert.ok(key, written)

    const bibliography = page.getByRole("region", { name: "Bibliography" })
    await bibliography.getByText("Why quokkas smile").hover()
    await bibliography.getByRole("button", { name: "Cite Why quokkas smile" }).click()
    await waitForEditorText(editor, `Quokkas smile.\n\\cite{${key}}`)
    await page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "Files" }).click()
    await files.getByText("references.bib").waitFor()
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("at 150 % page zoom the explorer's menu opens at the pointer", async (context) => {
  const { page, files, errors } = await openWorkspace(context, { "main.tex": "M\n", "sec/method.tex": "Counting\n" })
  await page.evaluate(() => {
    document.documentElement.style.zoom = "1.5"
  })
  const row = await files.getByText("main.tex").boundingBox()
  const pointer = { x: row.x + row.width / 2, y: row.y + row.height / 2 }
  await page.mouse.click(pointer.x, pointer.y, { button: "right" })
  const menu = await page.getByRole("menu", { name: "File actions" }).boundingBox()
  assert.ok(Math.abs(menu.x - pointer.x) < 3 && Math.abs(menu.y - pointer.y) < 3, `menu at ${menu.x}, ${menu.y}`)
  assert.deepEqual(errors, [])
})

test("the references panel keeps in step the bibliography the thesis reads, not a references.bib of its own", async (context) => {
  const main =
    "\\documentclass{report}\n\\begin{document}\n\\include{chapters/one}\n\\bibliographystyle{plain}\n" +
    "\\bibliography{References/references}\n\\end{document}\n"
  const { page, engine, project, errors } = await openWorkspace(context, {
    "main.tex": main,
    "chapters/one.tex": "\\chapter{Quokkas}\nThey smile.\n",
    "References/references.bib": "@book{own, title={My own copy}}\n",
  })
  try {
    await importQuokkaPaper(engine, project)
    await page.locator('.wq-concat .cm-content[aria-label="Edit chapters/one.tex"]').waitFor()

    await page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "References" }).click()
    await page.getByRole("searchbox", { name: "Search your library to cite…" }).fill("quokkas")
    await page.getByRole("button", { name: "Add Why quokkas smile to this manuscript" }).click()
    await page.getByText("References/references.bib — 2 entries").waitFor()
    const written = project.read("References/references.bib")
    assert.match(written, /@article\{[^,]+,\n {2}title = \{Why quokkas smile\}/)
    assert.match(written, /@book\{own, title=\{My own copy\}\}/)
    assert.equal(existsSync(join(project.root, "references.bib")), false)
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("a chapter opens in a tab of its own from Files and from a search hit, and its tab leads back to the manuscript", async (context) => {
  const { page, project, files, errors } = await openWorkspace(context, {
    "main.tex": "\\begin{document}\n\\input{chapters/one}\n\\input{chapters/two}\n\\end{document}\n",
    "chapters/one.tex": "Quokkas smile.\n",
    "chapters/two.tex": "Wombats dig.\n",
  })
  const alone = (path) =>
    page.locator(`.workspace-editor > .workspace-editor__text .cm-content[aria-label="Edit ${path}"]`)
  const tab = (name) => page.getByRole("tab", { name })
  try {
    await page.locator('.wq-concat .cm-content[aria-label="Edit chapters/two.tex"]').waitFor()
    await files.getByText("chapters").click()
    await files.getByText("one.tex").dblclick()
    await alone("chapters/one.tex").waitFor()
    assert.equal(await page.locator(".wq-concat").count(), 0)

    // Back to the whole manuscript by its main file's tab; the chapter's tab stays to come back to.
    await tab("main.tex").click()
    await page.locator('.wq-concat .cm-content[aria-label="Edit chapters/one.tex"]').waitFor()
    await tab("one.tex").click()
    await alone("chapters/one.tex").waitFor()

    await page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "Search" }).click()
    await page.getByRole("searchbox", { name: "Search project" }).fill("wombats")
    await page.getByTitle("Line 1").dblclick()
    await alone("chapters/two.tex").waitFor()
    await page.waitForFunction(() => getSelection().toString() === "Wombats")
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})
