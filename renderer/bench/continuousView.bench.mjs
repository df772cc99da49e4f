// The continuous manuscript view of a 53-file dissertation, in headless Chromium over a substitute host that reads
// the files from disk: how long from opening the workspace until every chapter shows in the view, against how long
// reading the same files through the project bridge takes. The chapters are KOMA-Script's own guide as TeX Live
// ships it. A benchmark that prints its figures, never a pass or fail.
// Usage (from renderer/, after a build): node bench/continuousView.bench.mjs [files] [runs]
import {
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs"
import { tmpdir } from "node:os"
import { dirname, join, resolve } from "node:path"
import { fileURLToPath } from "node:url"
import { chromium } from "playwright-core"
import { installSubstituteHost } from "../e2e/support/substituteHost.mjs"
import { startStaticServer } from "../e2e/support/staticServer.mjs"

const here = dirname(fileURLToPath(import.meta.url))
const repo = resolve(here, "../..")
const files = Number(process.argv[2] ?? 53)
const runs = Number(process.argv[3] ?? 3)
const GUIDE = "/usr/share/texlive/texmf-dist/source/latex/koma-script/doc"

const dist = [join(repo, "build/out/renderer"), join(repo, "out/renderer")]
  .filter((dir) => existsSync(join(dir, "index.html")))
  .sort((a, b) => statSync(join(b, "index.html")).mtimeMs - statSync(join(a, "index.html")).mtimeMs)[0]
if (!dist || !existsSync(GUIDE)) {
  console.error(dist ? `no ${GUIDE}: install texlive-latex-recommended` : "no built renderer: build the project first")
  process.exit(1)
}

// The dissertation: a main file that includes every chapter, one chapter a file of the guide.
const root = join(mkdtempSync(join(tmpdir(), "fenk-bench-")), "dissertation")
const chapters = readdirSync(GUIDE)
  .filter((name) => name.endsWith(".tex"))
  .sort()
  .slice(0, files - 1)
mkdirSync(join(root, "chapters"), { recursive: true })
for (const name of chapters) cpSync(join(GUIDE, name), join(root, "chapters", name))
const main = [
  "\\documentclass{scrbook}",
  "\\begin{document}",
  ...chapters.map((n) => `\\include{chapters/${n.slice(0, -4)}}`),
  "\\end{document}",
  "",
]
writeFileSync(join(root, "main.tex"), main.join("\n"))
const paths = ["main.tex", ...chapters.map((name) => `chapters/${name}`)]
const lines = paths.reduce((sum, path) => sum + readFileSync(join(root, path), "latin1").split("\n").length, 0)

const tree = () => [
  {
    type: "dir",
    name: "chapters",
    path: "chapters",
    children: chapters.map((name) => ({ type: "file", name, path: `chapters/${name}`, editable: true })),
  },
  { type: "file", name: "main.tex", path: "main.tex", editable: true },
]
// A one-file project opened first, so that the figures are the dissertation's, not the workspace's first load.
const WARM = "/warm-up"
const warmTree = [{ type: "file", name: "main.tex", path: "main.tex", editable: true }]
const commands = {
  project_open_root: ({ root: asked }) =>
    asked === WARM
      ? { root: asked, name: "Warm-up", tree: warmTree }
      : { root: asked, name: "Dissertation", tree: tree() },
  project_tree: ({ root: asked }) => (asked === WARM ? warmTree : tree()),
  project_read: ({ root: asked, relPath }) =>
    asked === WARM ? "\\section{Warm}\n" : readFileSync(join(root, relPath), "latin1"),
  project_list_versions: () => [
    { hash: "a".repeat(40), shortHash: "aaaaaaa", date: "", message: "Kept", kind: "change" },
  ],
  project_save_version: () => ({ version: null, filesChanged: 0 }),
  app_set_unsaved_edits: () => null,
}

const server = await startStaticServer(dist)
const browser = await chromium.launch({
  executablePath: process.env.FENK_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox"],
})
try {
  console.log(`${paths.length} files, ${lines} lines`)
  for (let run = 1; run <= runs; run++) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } })
    await installSubstituteHost(page, { commands })
    await page.goto(server.origin + "/")
    await page.getByRole("tablist", { name: "Open tabs" }).waitFor({ state: "attached" })
    await page.evaluate((at) => {
      window.dispatchEvent(
        new CustomEvent("wq:open-source", { detail: { root: at, relPath: "main.tex", line: 1, nonce: 1 } }),
      )
    }, WARM)
    await page.locator('.wq-concat .cm-content[aria-label="Edit main.tex"]').waitFor()
    const read = await page.evaluate(
      async ([at, all]) => {
        const started = performance.now()
        await Promise.all(all.map((path) => window.fenk.project.read(at, path)))
        return performance.now() - started
      },
      [root, paths],
    )
    // Ready: every file of the manuscript has its place in the view, and the text at the top takes typing.
    const ready = await page.evaluate(
      ([at, count]) =>
        new Promise((done) => {
          const started = performance.now()
          const shown = () =>
            document.querySelectorAll(".keep-alive:not([hidden]) .wq-concat-divider").length >= count &&
            document.querySelector('.keep-alive:not([hidden]) .wq-concat .cm-content[aria-label="Edit main.tex"]')
          const check = () => (shown() ? done(performance.now() - started) : requestAnimationFrame(check))
          window.dispatchEvent(
            new CustomEvent("wq:open-source", { detail: { root: at, relPath: "main.tex", line: 1, nonce: 1 } }),
          )
          check()
        }),
      [root, paths.length],
    )
    const stretches = await page.locator(".keep-alive:not([hidden]) [data-segment]").count()
    const editors = await page.locator(".keep-alive:not([hidden]) .wq-concat .cm-editor").count()
    console.log(
      `run ${run}: view ready in ${Math.round(ready)} ms (${stretches} stretches, ${editors} with an editor so far); ` +
        `reading the files ${Math.round(read)} ms`,
    )
    await page.close()
  }
} finally {
  await browser.close()
  await server.close?.()
  rmSync(dirname(root), { recursive: true, force: true })
}
