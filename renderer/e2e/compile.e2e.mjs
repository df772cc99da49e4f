// The compile–view–fix loop and the version history in Chromium, over a manuscript built by the installed pdfTeX
// and versioned by real git (support/texProject.mjs), with the real engine for the manuscript record.
import assert from "node:assert/strict"
import { test } from "./support/harness.mjs"
import { openProject } from "./support/openProject.mjs"
import { texProject } from "./support/texProject.mjs"

const doc = (body) => `\\documentclass{article}\n\\begin{document}\n${body}\n\\end{document}\n`
const FIRST = doc("Quokkas smile at dawn.")
const SECOND = doc("Quokkas frown at noon.")
const BROKEN = doc("Quokkas smile.\n\\badmacro")

async function openManuscript(context, project) {
  const app = await openProject(context, project)
  await app.files.getByText("main.tex").click()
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
  { timeoutMs: 60000 },
)

test(
  "the history lists versions with what they changed, opens one as a diff, and restores the project to it",
  async (context) => {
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
  },
  { timeoutMs: 60000 },
)
