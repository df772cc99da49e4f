// Prints how long a 200-page PDF takes to show page 1 in our reader and in pdf.js's own viewer component
// (PDFViewer from pdfjs-dist's web/pdf_viewer.mjs, set up as its simple-viewer example does), in the same
// headless Chromium, each open in a fresh browser context; then how many pages hold a drawing after a jump to
// the middle. Figures only: it is not a test. Run from renderer/ after a build:
//   node reader/readerOpen.bench.mjs [runs]
import { execFileSync } from "node:child_process"
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { dirname, join, resolve } from "node:path"
import { fileURLToPath } from "node:url"
import { chromium } from "playwright-core"
import { installSubstituteHost } from "../e2e/support/substituteHost.mjs"
import { startStaticServer } from "../e2e/support/staticServer.mjs"

const here = dirname(fileURLToPath(import.meta.url))
const repo = resolve(here, "../..")
const PAGES = 200
const RUNS = Number(process.argv[2] ?? 5)

function compileLongPdf() {
  const dir = mkdtempSync(join(tmpdir(), "fenk-reader-bench-"))
  const body = Array.from(
    { length: PAGES },
    (_, i) => `\\section*{Section ${i + 1}}\\lipsum[${(i % 50) + 1}-${(i % 50) + 4}]\\newpage`,
  ).join("\n")
  writeFileSync(
    join(dir, "long.tex"),
    `\\documentclass{article}\\usepackage{lipsum}\\pagestyle{plain}\\begin{document}\n${body}\n\\end{document}\n`,
  )
  execFileSync("pdflatex", ["-interaction=nonstopmode", "long.tex"], { cwd: dir, stdio: "ignore" })
  const bytes = readFileSync(join(dir, "long.pdf"))
  rmSync(dir, { recursive: true, force: true })
  return bytes
}

function builtRenderer() {
  const built = [join(repo, "build/out/renderer"), join(repo, "out/renderer")].filter((d) =>
    existsSync(join(d, "index.html")),
  )
  if (process.env.FENK_RENDERER_DIST) return resolve(process.env.FENK_RENDERER_DIST)
  return built[0]
}

// The reference page: pdf.js and its viewer are imported on open, as our reader imports its chunk on open.
const VIEWER_PAGE = `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="/web/pdf_viewer.css">
<style>#viewerContainer { position: absolute; inset: 0; overflow: auto }</style></head>
<body><div id="viewerContainer"><div id="viewer" class="pdfViewer"></div></div>
<script type="module">
window.benchOpen = async () => {
  const started = performance.now()
  const pdfjs = await import("/build/pdf.min.mjs")
  globalThis.pdfjsLib = pdfjs
  const { EventBus, PDFLinkService, PDFViewer } = await import("/web/pdf_viewer.mjs")
  pdfjs.GlobalWorkerOptions.workerSrc = "/build/pdf.worker.min.mjs"
  const bytes = Uint8Array.from(atob(await window.benchBytes()), (c) => c.charCodeAt(0))
  const container = document.getElementById("viewerContainer")
  const eventBus = new EventBus()
  const linkService = new PDFLinkService({ eventBus })
  const viewer = new PDFViewer({ container, eventBus, linkService })
  linkService.setViewer(viewer)
  eventBus.on("pagesinit", () => (viewer.currentScaleValue = "page-width"))
  const shown = new Promise((done) => eventBus.on("pagerendered", (e) => e.pageNumber === 1 && done()))
  const doc = await pdfjs.getDocument({ data: bytes, cMapUrl: "/cmaps/", cMapPacked: true,
    standardFontDataUrl: "/standard_fonts/", wasmUrl: "/wasm/" }).promise
  viewer.setDocument(doc)
  linkService.setDocument(doc, null)
  await shown
  window.benchViewer = viewer
  return performance.now() - started
}
</script></body></html>`

async function openReference(browser, origin, base64) {
  const context = await browser.newContext()
  const page = await context.newPage()
  await page.route(`${origin}/bench.html`, (route) =>
    route.fulfill({ body: VIEWER_PAGE, contentType: "text/html; charset=utf-8" }),
  )
  await page.exposeFunction("benchBytes", () => base64)
  await page.goto(`${origin}/bench.html`)
  await page.waitForFunction(() => typeof window.benchOpen === "function")
  const ms = await page.evaluate(() => window.benchOpen())
  return { ms, page, context }
}

async function openOurs(browser, origin, bytes) {
  const context = await browser.newContext()
  const page = await context.newPage()
  await installSubstituteHost(page, { commands: { library_read_pdf: () => bytes } })
  await page.goto(origin)
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  const ms = await page.evaluate(
    () =>
      new Promise((done) => {
        const started = performance.now()
        const detail = { filePath: "/store/long/long.pdf", title: "Long" }
        window.dispatchEvent(new CustomEvent("wq:open-reader", { detail }))
        // The canvas gets its size only when the finished bitmap is copied in.
        const look = () => {
          const canvas = document.querySelector('[data-testid="pdf-page-1"] canvas')
          if (canvas && canvas.width > 0) done(performance.now() - started)
          else requestAnimationFrame(look)
        }
        look()
      }),
  )
  return { ms, page, context }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function main() {
  const dist = builtRenderer()
  if (!dist) throw new Error("no built renderer: run the build (or `npx vite build` in renderer/) first")
  const bytes = compileLongPdf()
  const base64 = bytes.toString("base64")
  const ours = await startStaticServer(dist)
  const reference = await startStaticServer(join(here, "../node_modules/pdfjs-dist"))
  const browser = await chromium.launch({
    executablePath: process.env.FENK_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run"],
  })
  try {
    console.log(`${PAGES}-page PDF, ${(bytes.length / 1024).toFixed(0)} KB; ${RUNS} opens each, fresh context each`)
    const oursTimes = []
    const referenceTimes = []
    for (let run = 0; run < RUNS; run++) {
      // Alternate, so a slow moment of the machine falls on both sides.
      const a = await openOurs(browser, ours.origin, bytes)
      oursTimes.push(a.ms)
      await a.context.close()
      const b = await openReference(browser, reference.origin, base64)
      referenceTimes.push(b.ms)
      await b.context.close()
    }
    const a = median(oursTimes)
    const b = median(referenceTimes)
    console.log(
      `page 1 shown, our reader:     median ${a.toFixed(0)} ms  (${oursTimes.map((t) => t.toFixed(0)).join(", ")})`,
    )
    console.log(
      `page 1 shown, pdf.js viewer:  median ${b.toFixed(0)} ms  (${referenceTimes.map((t) => t.toFixed(0)).join(", ")})`,
    )
    console.log(`ratio ours / pdf.js: ${(a / b).toFixed(2)}`)

    // Jump to the middle and let the drawing settle.
    const middle = PAGES / 2
    const { page, context } = await openOurs(browser, ours.origin, bytes)
    await page.getByTestId(`pdf-page-${middle}`).waitFor()
    await page.evaluate((pageNo) => {
      const wrap = document.querySelector(`[data-testid="pdf-page-${pageNo}"]`)
      wrap.scrollIntoView({ block: "start" })
    }, middle)
    await page.waitForTimeout(1500)
    const drawn = await page.evaluate(() =>
      [...document.querySelectorAll("[data-pdf-page]")]
        .filter((p) => p.querySelector("canvas")?.width > 0)
        .map((p) => Number(p.dataset.pdfPage)),
    )
    const texts = await page.evaluate(
      () => [...document.querySelectorAll(".pdfreader-textlayer")].filter((l) => l.childElementCount > 0).length,
    )
    console.log(
      `after a jump to page ${middle}, our reader holds ${drawn.length} drawn pages (${drawn.join(", ")}) ` +
        `and ${texts} text layers of ${PAGES}`,
    )
    await context.close()
  } finally {
    await browser.close()
    await ours.close()
    await reference.close()
  }
}

main().catch((error) => {
  console.error(error)
  process.exitCode = 1
})
