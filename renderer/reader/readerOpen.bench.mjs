// Prints how long page 1 takes to draw in our reader and in pdf.js's own viewer component (PDFViewer from
// pdfjs-dist's web/pdf_viewer.mjs, set up as its simple-viewer example does), in the same headless Chromium, each
// open in a fresh browser context, for PDFs it makes as stand-ins for what users open: a paper written in a word
// processor (TrueType fonts, many small pictures), a Chinese thesis of some 4.5 MB (an embedded CJK font and a
// figure per chapter), a long Russian guide, a 200-page PDF and a 150-page scan (a JPEG image per page), and any
// PDF given; then how many pages hold a drawing after a jump to the middle. Page 1 counts once its pixels are
// drawn: when its bitmap is copied into our canvas ("pdfpagedrawn"), and when pdf.js's viewer says
// "pagerendered". The two readers take turns at going first. Figures only: it is not a test. Run from renderer/
// after a build (--given-only: only the PDFs given):
//   node reader/readerOpen.bench.mjs [runs] [--given-only] [file.pdf …]
import { execFileSync } from "node:child_process"
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs"
import { loadavg, tmpdir } from "node:os"
import { dirname, join, resolve } from "node:path"
import { fileURLToPath } from "node:url"
import { chromium } from "playwright-core"
import { installSubstituteHost } from "../e2e/support/substituteHost.mjs"
import { startStaticServer } from "../e2e/support/staticServer.mjs"

const here = dirname(fileURLToPath(import.meta.url))
const repo = resolve(here, "../..")
const PAGES = 200
const numeric = (arg) => /^\d+$/.test(arg)
const RUNS = Number(process.argv.slice(2).find(numeric) ?? 5)
const GIVEN_ONLY = process.argv.includes("--given-only")
const GIVEN = process.argv.slice(2).filter((arg) => !numeric(arg) && arg !== "--given-only")

const SCANNED_PAGES = 150
const pdfFolder = mkdtempSync(join(tmpdir(), "fenk-reader-bench-pdfs-"))

function compileLongPdf(pages) {
  const dir = mkdtempSync(join(tmpdir(), "fenk-reader-bench-"))
  const body = Array.from(
    { length: pages },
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

// A scan: every page of a compiled document photographed at 100 dpi into a colour JPEG, one image per page and no
// text, as a scanner without OCR writes it.
function scannedPdf(pages) {
  const dir = mkdtempSync(join(tmpdir(), "fenk-reader-scan-"))
  writeFileSync(join(dir, "long.pdf"), compileLongPdf(pages))
  const [width, height] = [850, 1100] // US Letter at 100 dpi.
  execFileSync("pdftoppm", ["-jpeg", "-scale-to-x", `${width}`, "-scale-to-y", `${height}`, "long.pdf", "scan"], {
    cwd: dir,
  })
  const images = readdirSync(dir)
    .filter((name) => name.startsWith("scan") && name.endsWith(".jpg"))
    .sort()
    .map((name) => readFileSync(join(dir, name)))
  rmSync(dir, { recursive: true, force: true })

  const chunks = []
  let length = 0
  const offsets = []
  const add = (data) => {
    const buffer = typeof data === "string" ? Buffer.from(data, "latin1") : data
    chunks.push(buffer)
    length += buffer.length
  }
  const object = (number, ...parts) => {
    offsets[number] = length
    add(`${number} 0 obj\n`)
    for (const part of parts) add(part)
    add("\nendobj\n")
  }
  // Objects: 1 catalog, 2 page tree, then per page i: page 3+3i, contents 4+3i, image 5+3i.
  const kids = images.map((_, i) => `${3 + 3 * i} 0 R`).join(" ")
  add("%PDF-1.4\n")
  object(1, "<< /Type /Catalog /Pages 2 0 R >>")
  object(2, `<< /Type /Pages /Kids [${kids}] /Count ${images.length} >>`)
  images.forEach((jpeg, i) => {
    const [page, contents, image] = [3 + 3 * i, 4 + 3 * i, 5 + 3 * i]
    const draw = `q 612 0 0 792 0 0 cm /Scan Do Q`
    object(
      page,
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${contents} 0 R` +
        ` /Resources << /XObject << /Scan ${image} 0 R >> >> >>`,
    )
    object(contents, `<< /Length ${draw.length} >>\nstream\n${draw}\nendstream`)
    object(
      image,
      `<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceRGB` +
        ` /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >>\nstream\n`,
      jpeg,
      "\nendstream",
    )
  })
  const count = 3 + 3 * images.length
  const xref = length
  add(`xref\n0 ${count}\n0000000000 65535 f \n`)
  for (let i = 1; i < count; i++) add(`${String(offsets[i]).padStart(10, "0")} 00000 n \n`)
  add(`trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`)
  return Buffer.concat(chunks)
}

// A Chinese thesis as large as theirs get, about 4.5 MB: a title page, a contents page and eight chapters of
// solid text in an embedded CJK font (xelatex, fonts-wqy-microhei), each chapter with a photograph-like figure.
function chineseThesisPdf() {
  const dir = mkdtempSync(join(tmpdir(), "fenk-reader-thesis-"))
  const sentences = [
    "本文研究短尾矮袋鼠在罗特尼斯岛上的种群变化。",
    "我们在三个夏季的清晨和黄昏分别统计了个体数量。",
    "调查遵循国际标准，每条样线由两名观察者独立记录。",
    "结果表明，降雨量与幼崽存活率之间存在显著的正相关关系。",
    "游客数量的增加并未明显改变矮袋鼠的活动范围。",
    "在夜间，矮袋鼠主要以草叶和灌木的嫩枝为食。",
    "气候变化可能通过改变植被结构间接影响种群密度。",
    "保护区管理应当结合长期监测数据制定适应性策略。",
  ]
  const chapters = Array.from({ length: 8 }, (_, c) => {
    execFileSync("convert", ["-size", "1400x1000", "plasma:fractal", "-quality", "92", `fig${c}.jpg`], { cwd: dir })
    const sections = Array.from({ length: 4 }, (_, s) => {
      const paragraphs = Array.from({ length: 6 }, (_, p) =>
        Array.from({ length: 9 }, (_, k) => sentences[(c + s + p + k) % sentences.length]).join(""),
      )
      return `\\section{第${s + 1}节}\n${paragraphs.join("\n\n")}`
    })
    const figure = `\\begin{figure}[htbp]\\centering\\includegraphics[width=0.9\\textwidth]{fig${c}.jpg}\\caption{样地分布与观测结果}\\end{figure}`
    return `\\chapter{第${c + 1}章 研究内容}\n${sections.join("\n")}\n${figure}`
  })
  writeFileSync(
    join(dir, "thesis.tex"),
    String.raw`\documentclass[12pt,a4paper]{report}
\usepackage{fontspec,graphicx}
\usepackage[margin=2.5cm]{geometry}
\setmainfont{WenQuanYi Micro Hei}
\XeTeXlinebreaklocale "zh"
\XeTeXlinebreakskip = 0pt plus 1pt
\linespread{1.5}
\begin{document}
\begin{titlepage}\centering\vspace*{3cm}{\Huge 罗特尼斯岛短尾矮袋鼠种群动态研究\par}\vspace{2cm}{\Large 博士学位论文\par}\vfill{\large 二〇二四年六月\par}\end{titlepage}
\tableofcontents
` +
      chapters.join("\n") +
      "\n\\end{document}\n",
  )
  for (let pass = 0; pass < 2; pass++)
    execFileSync("xelatex", ["-interaction=nonstopmode", "thesis.tex"], { cwd: dir, stdio: "ignore" })
  const bytes = readFileSync(join(dir, "thesis.pdf"))
  rmSync(dir, { recursive: true, force: true })
  return bytes
}

// A document laid out by a word processor (LibreOffice Writer from HTML), as papers written in one are: its fonts
// embedded as TrueType subsets, its pictures many small separate images.
function wordProcessorPdf(name, html, pictures = 0) {
  const dir = mkdtempSync(join(tmpdir(), "fenk-reader-writer-"))
  for (let i = 0; i < pictures; i++)
    execFileSync("convert", ["-size", "72x48", `plasma:fractal`, "-seed", String(i + 1), `picture${i}.png`], {
      cwd: dir,
    })
  writeFileSync(join(dir, `${name}.html`), html)
  // LibreOffice keeps its profile in HOME: a throwaway one.
  execFileSync("soffice", ["--headless", "--convert-to", "pdf:writer_pdf_Export", "--outdir", dir, `${name}.html`], {
    cwd: dir,
    env: { ...process.env, HOME: dir },
    stdio: "ignore",
  })
  const bytes = readFileSync(join(dir, `${name}.pdf`))
  rmSync(dir, { recursive: true, force: true })
  return bytes
}

const html = (body, style) =>
  `<!doctype html><html><head><meta charset="utf-8"><style>${style}</style></head><body>${body}</body></html>`

// A conference paper from a word processor: a few pages with 60 small pictures (logos, plots, formulas set as
// images), several of them on page 1.
function wordPaperPdf() {
  const sentence =
    "Content delivery networks serve web objects from servers close to their users, and a request that misses " +
    "the edge costs a round trip to the origin. "
  const sections = Array.from({ length: 20 }, (_, s) => {
    const pictures = Array.from({ length: 3 }, (_, k) => `<img src="picture${s * 3 + k}.png" width="72" height="48">`)
    return `<h2>${s + 1}. Measurements of week ${s + 1}</h2><p>${sentence.repeat(4)}${pictures.join(" ")} ${sentence.repeat(5)}</p>`
  })
  return wordProcessorPdf(
    "paper",
    html(
      `<h1>Edge Capacity and Request Latency</h1><p>${sentence.repeat(3)}</p>${sections.join("")}`,
      'body { font-family: "Liberation Serif"; font-size: 10pt } h1, h2 { font-family: "Liberation Sans" }',
    ),
    60,
  )
}

// A user guide in Russian from a word processor, 150-odd pages of text.
function russianGuidePdf() {
  const sentences = [
    "Настоящее руководство описывает порядок установки и настройки программного комплекса.",
    "Перед началом работы убедитесь, что на компьютере установлены все необходимые компоненты.",
    "Администратор системы назначает пользователям права доступа к разделам базы данных.",
    "При возникновении ошибки программа выводит сообщение с кратким описанием причины.",
    "Резервное копирование рекомендуется выполнять ежедневно в конце рабочего дня.",
    "Отчёты формируются автоматически и сохраняются в каталоге, указанном в настройках.",
  ]
  const chapters = Array.from({ length: 150 }, (_, c) => {
    const paragraphs = Array.from({ length: 7 }, (_, p) =>
      Array.from({ length: 5 }, (_, k) => sentences[(c + p + k) % sentences.length]).join(" "),
    )
    return `<h2 style="page-break-before: always">Глава ${c + 1}. Порядок работы</h2><p>${paragraphs.join("</p><p>")}</p>`
  })
  return wordProcessorPdf(
    "guide",
    html(
      `<h1>Руководство пользователя</h1>${chapters.join("")}`,
      'body { font-family: "Liberation Serif"; font-size: 12pt } h1, h2 { font-family: "Liberation Sans" }',
    ),
  )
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
window.benchOpen = async (url) => {
  const started = performance.now()
  const pdfjs = await import("/build/pdf.min.mjs")
  globalThis.pdfjsLib = pdfjs
  const { EventBus, PDFLinkService, PDFViewer } = await import("/web/pdf_viewer.mjs")
  pdfjs.GlobalWorkerOptions.workerSrc = "/build/pdf.worker.min.mjs"
  const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer())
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

// Both readers fetch the PDF from their own origin within the timed interval: handing megabytes through the test
// host or the browser's route would take longer than the reading itself.
async function openReference(browser, origin, url) {
  const context = await browser.newContext()
  const page = await context.newPage()
  await page.route(`${origin}/bench.html`, (route) =>
    route.fulfill({ body: VIEWER_PAGE, contentType: "text/html; charset=utf-8" }),
  )
  await page.goto(`${origin}/bench.html`)
  await page.waitForFunction(() => typeof window.benchOpen === "function")
  const ms = await page.evaluate((url) => window.benchOpen(url), url)
  return { ms, page, context }
}

async function openOurs(browser, origin, url) {
  const context = await browser.newContext()
  const page = await context.newPage()
  await installSubstituteHost(page)
  await page.goto(origin)
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  const ms = await page.evaluate(
    (url) =>
      new Promise((done) => {
        const host = window.__FENK_TEST_HOST__
        const invoke = host.invoke
        host.invoke = (command, args) =>
          command === "library_read_pdf" ? fetch(url).then((reply) => reply.arrayBuffer()) : invoke(command, args)
        // Told as the bitmap is copied into the canvas, as pdf.js's viewer tells "pagerendered".
        window.addEventListener(
          "pdfpagedrawn",
          (event) => event.target.closest('[data-pdf-page="1"]') && done(performance.now() - started),
          true,
        )
        const started = performance.now()
        const detail = { filePath: "/store/long/long.pdf", title: "Long" }
        window.dispatchEvent(new CustomEvent("wq:open-reader", { detail }))
      }),
    url,
  )
  return { ms, page, context }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

// Page 1 shown in both readers, alternating so that a slow moment of the machine falls on both sides.
async function comparePageOne(browser, ours, reference, label, name) {
  const size = readFileSync(join(pdfFolder, name)).length
  const load = loadavg()[0]
  const pages = /Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [join(pdfFolder, name)]).toString())?.[1] ?? "?"
  console.log(`${label}, ${pages} pages, ${(size / 1024).toFixed(0)} KB; ${RUNS} opens each, fresh context each`)
  const oursTimes = []
  const referenceTimes = []
  const openOnce = async (open, origin, times) => {
    const opened = await open(browser, origin, `/${name}`)
    times.push(opened.ms)
    await opened.context.close()
  }
  for (let run = 0; run < RUNS; run++) {
    const sides = [
      () => openOnce(openOurs, ours.origin, oursTimes),
      () => openOnce(openReference, reference.origin, referenceTimes),
    ]
    for (const side of run % 2 === 0 ? sides : sides.reverse()) await side()
  }
  const a = median(oursTimes)
  const b = median(referenceTimes)
  const list = (times) => times.map((t) => t.toFixed(0)).join(", ")
  console.log(`  page 1 shown, our reader:     median ${a.toFixed(0)} ms  (${list(oursTimes)})`)
  console.log(`  page 1 shown, pdf.js viewer:  median ${b.toFixed(0)} ms  (${list(referenceTimes)})`)
  console.log(`  ratio ours / pdf.js: ${(a / b).toFixed(2)}  (load ${load.toFixed(1)} to ${loadavg()[0].toFixed(1)})`)
  return a / b
}

async function main() {
  const dist = builtRenderer()
  if (!dist) throw new Error("no built renderer: run the build (or `npx vite build` in renderer/) first")
  if (!GIVEN_ONLY) {
    writeFileSync(join(pdfFolder, "paper.pdf"), wordPaperPdf())
    writeFileSync(join(pdfFolder, "thesis.pdf"), chineseThesisPdf())
    writeFileSync(join(pdfFolder, "guide.pdf"), russianGuidePdf())
    writeFileSync(join(pdfFolder, "long.pdf"), compileLongPdf(PAGES))
    writeFileSync(join(pdfFolder, "scanned.pdf"), scannedPdf(SCANNED_PAGES))
  }
  GIVEN.forEach((file, i) => writeFileSync(join(pdfFolder, `given-${i}.pdf`), readFileSync(file)))
  const ours = await startStaticServer(dist, [pdfFolder])
  const reference = await startStaticServer(join(here, "../node_modules/pdfjs-dist"), [pdfFolder])
  const browser = await chromium.launch({
    executablePath: process.env.FENK_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run"],
  })
  try {
    if (!GIVEN_ONLY) {
      const kinds = [
        ["Word-processor paper (TrueType fonts, 60 small pictures)", "paper.pdf"],
        ["Chinese thesis (embedded CJK font, figures)", "thesis.pdf"],
        ["Russian guide (TrueType fonts, Cyrillic)", "guide.pdf"],
      ]
      const ratios = []
      for (const [label, name] of kinds) ratios.push(await comparePageOne(browser, ours, reference, label, name))
      await comparePageOne(browser, ours, reference, `${PAGES}-page PDF`, "long.pdf")
      await comparePageOne(
        browser,
        ours,
        reference,
        `${SCANNED_PAGES}-page scanned PDF (a JPEG per page)`,
        "scanned.pdf",
      )
      console.log(`page 1 against pdf.js, paper / thesis / guide: ${ratios.map((r) => r.toFixed(2)).join(" / ")}`)
    }
    for (const [i, file] of GIVEN.entries()) await comparePageOne(browser, ours, reference, file, `given-${i}.pdf`)
    if (GIVEN_ONLY) return

    // Jump to the middle and let the drawing settle.
    const middle = PAGES / 2
    const { page, context } = await openOurs(browser, ours.origin, "/long.pdf")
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
    rmSync(pdfFolder, { recursive: true, force: true })
  }
}

main().catch((error) => {
  console.error(error)
  process.exitCode = 1
})
