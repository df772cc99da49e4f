// The compile–view–fix loop and the version history in Chromium, over a manuscript built by the installed pdfTeX
// and versioned by real git (support/texProject.mjs), with the real engine for the manuscript record.
import assert from "node:assert/strict"
import { test } from "./support/harness.mjs"
import { mkdtempSync, rmSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { join } from "node:path"
import { openProject } from "./support/openProject.mjs"
import { texProject } from "./support/texProject.mjs"

const doc = (body) => `\\documentclass{article}\n\\begin{document}\n${body}\n\\end{document}\n`
const FIRST = doc("Quokkas smile at dawn.")
const SECOND = doc("Quokkas frown at noon.")
const BROKEN = doc("Quokkas smile.\n\\badmacro")

async function openManuscript(context, project, shownFile = "main.tex") {
  const app = await openProject(context, project, shownFile)
  if (shownFile) await app.files.getByText(shownFile).click()
  return app
}

/// The text of the line holding the caret.
const caretLineText = (page) =>
  page.evaluate(() => {
    const node = document.getSelection()?.anchorNode
    const element = node?.nodeType === 1 ? node : node?.parentElement
    return element?.closest(".cm-line")?.textContent ?? ""
  })

/// Waits for the source editor of `path` to show `text` (whole, or within it), line by line as it shows it.
const editorShows = (page, path, text, { whole = false } = {}) =>
  page.waitForFunction(
    ({ path, text, whole }) => {
      const lines = document.querySelectorAll(`.cm-content[aria-label="Edit ${path}"] .cm-line`)
      const shown = [...lines].map((line) => line.textContent).join("\n")
      return whole ? shown === text : shown.includes(text)
    },
    { path, text, whole },
  )

test(
  "a manuscript compiles to a PDF, a double click finds its source, and a broken build's log jumps to the line",
  async (context) => {
    const project = texProject({ "main.tex": FIRST })
    try {
      const { page, host, errors } = await openManuscript(context, project)
      await page.getByRole("button", { name: "Compile", exact: true }).click()
      const pdf = page.getByRole("region", { name: "Compiled PDF" })
      const firstPage = pdf.getByTestId("pdf-page-1")
      await firstPage.waitFor({ timeout: 20000 })
      await page.waitForFunction(() => document.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0)
      // The compile is kept as a version; with nothing new since the last one the shell's refusal is silent.
      assert.deepEqual(
        host.callsOf("project_save_version").map((args) => args.label),
        ["Compiled successfully — main.tex"],
      )

      // The first line of text sits an inch and a bit from the page's top-left corner.
      const box = await firstPage.boundingBox()
      const scale = box.width / 612
      await firstPage.dblclick({ position: { x: 150 * scale, y: 128 * scale } })
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Edit main.tex")
      assert.equal(await caretLineText(page), "Quokkas smile at dawn.")

      // Broken on disk, compiled again: the log opens over the PDF and its error leads to line 4.
      project.write("main.tex", BROKEN)
      await host.emit("project:changed", { root: project.root, reason: "external", paths: ["main.tex"] })
      await editorShows(page, "main.tex", "badmacro")
      await page.getByRole("button", { name: "Compile", exact: true }).click()
      const log = page.getByRole("region", { name: "Compile log" })
      await log.getByText("Undefined control sequence.").first().waitFor({ timeout: 20000 })
      const row = log.getByRole("listitem").filter({ hasText: "Undefined control sequence." }).first()
      await row.hover()
      await row.getByRole("button", { name: "Jump to source" }).click()
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Edit main.tex")
      assert.equal(await caretLineText(page), "\\badmacro")

      // The earlier PDF is still there to go back to.
      await log.getByRole("button", { name: "Back to PDF" }).click()
      await firstPage.waitFor()
      assert.deepEqual(errors, [])
    } finally {
      project.remove()
    }
  },
  { timeoutMs: 60000 }, // Two real pdfTeX runs, each given 20 s.
)

test(
  "a failed first build shows its log beside the writing and offers no view switch until there is a PDF",
  async (context) => {
    const project = texProject({ "main.tex": BROKEN })
    try {
      const { page, errors } = await openManuscript(context, project)
      await page.getByRole("button", { name: "Compile", exact: true }).click()
      const log = page.getByRole("region", { name: "Compile log" })
      await log.getByText("Undefined control sequence.").first().waitFor({ timeout: 20000 })
      await page.getByRole("textbox", { name: "Edit main.tex" }).waitFor()
      assert.equal(await page.getByRole("radiogroup", { name: "View" }).count(), 0)

      project.write("main.tex", FIRST)
      await page.getByRole("button", { name: "Recompile" }).click()
      await page.getByRole("region", { name: "Compiled PDF" }).getByTestId("pdf-page-1").waitFor({ timeout: 20000 })
      await page.getByRole("radiogroup", { name: "View" }).waitFor()
      assert.deepEqual(errors, [])
    } finally {
      project.remove()
    }
  },
  { timeoutMs: 60000 }, // Two real pdfTeX runs.
)

test(
  "with a Markdown file active the workspace previews it, and no longer offers the main TeX file's build",
  async (context) => {
    const project = texProject({ "main.tex": FIRST, "notes.md": "Field notes\n" })
    try {
      const { page, files, errors } = await openManuscript(context, project)
      // A save starts a background build of the main file; its PDF, once closed, stays ready to open.
      const editor = page.getByRole("textbox", { name: "Edit main.tex" })
      await editor.press("Control+End")
      await editor.pressSequentially("% saved")
      await editor.press("Control+s")
      await page.getByRole("region", { name: "Compiled PDF" }).getByTestId("pdf-page-1").waitFor({ timeout: 20000 })
      await page.getByRole("button", { name: "Close PDF" }).click()
      await page.getByText("PDF ready", { exact: true }).waitFor()

      await files.getByText("notes.md").click()
      await page.getByRole("textbox", { name: "Edit notes.md" }).waitFor()
      await page.getByRole("button", { name: "Preview", exact: true }).waitFor()
      assert.equal(await page.getByText("PDF ready", { exact: true }).count(), 0)
      assert.deepEqual(errors, [])
    } finally {
      project.remove()
    }
  },
  { timeoutMs: 60000 }, // One real pdfTeX run.
)

test("the history lists versions with what they changed, opens one as a diff, and restores the project to it", async (context) => {
  const project = texProject({ "main.tex": FIRST, "notes.md": "Field notes\n" })
  project.saveVersion("First draft")
  project.write("main.tex", SECOND)
  project.write("figures.tex", "% figures\n")
  project.saveVersion("Second draft")
  try {
    const { page, errors } = await openManuscript(context, project)
    await page.getByRole("button", { name: "Version history" }).click()
    const history = page.getByRole("dialog", { name: "Version history" })
    await history.getByText("2 versions").waitFor()
    const second = history.getByRole("button", { name: /Second draft/ })
    await second.getByText("Added figures.tex").waitFor()
    await second.getByText("1 more file").click()
    await history.getByTitle("Open diff — main.tex").click()

    const changed = page.getByRole("region", { name: "Changed file main.tex" })
    await changed.getByText("Quokkas frown at noon.").waitFor()
    await changed.getByText("Quokkas smile at dawn.").waitFor() // The replaced line, shown deleted inline.
    assert.equal(await page.getByRole("region", { name: "Changed file figures.tex" }).count(), 1)

    await page.getByRole("button", { name: "Version history" }).click()
    await page
      .getByRole("dialog", { name: "Version history" })
      .getByRole("button", { name: /First draft/ })
      .click()
    await page.getByRole("region", { name: "Changed file notes.md" }).waitFor()
    await page.getByRole("button", { name: "Restore this version" }).click()
    const dialog = page.getByRole("dialog", { name: "Restore version" })
    await dialog.getByRole("button", { name: "Restore", exact: true }).click()
    await dialog.waitFor({ state: "detached" })
    assert.equal(project.read("main.tex"), FIRST)
    await page.getByRole("tab", { name: "main.tex" }).click()
    await editorShows(page, "main.tex", FIRST, { whole: true })
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test("with no TeX file chosen to build, the compile button is there and says what it waits for", async (context) => {
  const project = texProject({ "chapter-a.tex": doc("A."), "chapter-b.tex": doc("B.") })
  try {
    const { page, errors } = await openManuscript(context, project, null)
    await page.getByText("Choose the main TeX file for this manuscript.").waitFor()
    const compile = page.getByRole("button", { name: "Compile", exact: true })
    assert.equal(await compile.isDisabled(), true)
    await compile.hover({ force: true })
    await page.getByRole("tooltip", { name: "Choose or open a TeX file first" }).waitFor()
    assert.deepEqual(errors, [])
  } finally {
    project.remove()
  }
})

test(
  "in the reading view a version still opens, the PDF closes, and a message in a file outside the project offers no jump",
  async (context) => {
    const outside = mkdtempSync(join(tmpdir(), "fenk-outside-"))
    writeFileSync(join(outside, "macros.tex"), "\\outsidemacro\n")
    const project = texProject({ "main.tex": FIRST })
    project.saveVersion("First draft")
    try {
      const { page, host, errors } = await openManuscript(context, project)
      await page.getByRole("button", { name: "Compile", exact: true }).click()
      const pdf = page.getByRole("region", { name: "Compiled PDF" })
      await pdf.getByTestId("pdf-page-1").waitFor({ timeout: 20000 })

      // Reading only: a version opened from the history shows its changes, the PDF beside it.
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "Reading", exact: true }).click()
      await page.getByRole("button", { name: "Version history" }).click()
      await page
        .getByRole("dialog", { name: "Version history" })
        .getByRole("button", { name: /First draft/ })
        .click()
      await page.getByRole("region", { name: "Changed file main.tex" }).waitFor()
      assert.equal(await pdf.count(), 1)
      await page.getByRole("tab", { name: "main.tex" }).click()

      await page.getByRole("button", { name: "Close PDF" }).click()
      await pdf.waitFor({ state: "detached" })

      // An error in a file TeX read from outside the project: the log explains it but has nowhere to jump.
      project.write("main.tex", doc(`\\input{${outside}/macros}`))
      await host.emit("project:changed", { root: project.root, reason: "external", paths: ["main.tex"] })
      await editorShows(page, "main.tex", "macros")
      await page.getByRole("button", { name: "Compile", exact: true }).click()
      const row = page
        .getByRole("region", { name: "Compile log" })
        .getByRole("listitem")
        .filter({ hasText: "macros.tex" })
        .first()
      await row.waitFor({ timeout: 20000 })
      await row.hover()
      await row.getByRole("button", { name: "Explain with AI" }).waitFor()
      assert.equal(await row.getByRole("button", { name: "Jump to source" }).count(), 0)
      assert.deepEqual(errors, [])
    } finally {
      project.remove()
      rmSync(outside, { recursive: true, force: true })
    }
  },
  { timeoutMs: 60000 }, // Two real pdfTeX runs, each given 20 s.
)
