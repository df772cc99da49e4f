// The PDF reader in Chromium against a real three-page PDF compiled by pdflatex (reader/fixtures):
// pages render with a text layer, document search marks and steps through matches, thumbnails navigate.
import assert from "node:assert/strict"
import { readFileSync } from "node:fs"
import { fileURLToPath } from "node:url"
import {
  letterSpacedChinesePdf,
  passwordProtectedPdf,
  predefinedCMapPdf,
  verticalJapanesePdf,
} from "./support/readerPdfs.mjs"
import { test } from "./support/harness.mjs"

const PAPER = "/store/paper-1/quokkas.pdf"
const paperBytes = readFileSync(fileURLToPath(new URL("../reader/fixtures/paper/main.pdf", import.meta.url)))

async function openReader(page, target) {
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await page.evaluate((detail) => window.dispatchEvent(new CustomEvent("wq:open-reader", { detail })), target)
}

// Whether a page's canvas holds a drawn bitmap with dark (text) pixels on it.
const canvasHasInk = (page, pageNo) =>
  page
    .getByTestId(`pdf-page-${pageNo}`)
    .locator("canvas")
    .evaluate((canvas) => {
      if (canvas.width === 0) return false
      const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height)
      for (let i = 0; i < data.length; i += 4) if (data[i] < 160 && data[i + 3] > 0) return true
      return false
    })

async function waitForInk(page, pageNo) {
  for (let i = 0; i < 100; i++) {
    if (await canvasHasInk(page, pageNo)) return
    await page.waitForTimeout(100)
  }
  assert.fail(`page ${pageNo} was never drawn`)
}

test("the reader opens a stored PDF with its pages drawn and a selectable text layer", async ({ openApp }) => {
  const { page, host, errors } = await openApp({ commands: { library_read_pdf: () => paperBytes } })
  await openReader(page, { filePath: PAPER, title: "Quokkas at Scale" })
  await page.getByTestId("pdf-page-1").waitFor()
  assert.deepEqual(host.callsOf("library_read_pdf"), [{ path: PAPER }])
  await page.getByTestId("pdf-page-position").getByText("Page 1 / 3").waitFor()
  await waitForInk(page, 1)
  await page.getByTestId("pdf-page-1").locator(".pdfreader-textlayer span", { hasText: "Rottnest" }).waitFor()
  // Page 1 is published alone first; the others follow together.
  await page.getByTestId("pdf-page-3").waitFor()
  assert.equal(await page.locator("[data-pdf-page]").count(), 3)

  // Zoom steps by 1.2 and fit width fills the reading area less its padding.
  const width = () => page.getByTestId("pdf-page-1").evaluate((element) => element.getBoundingClientRect().width)
  const before = await width()
  await page.getByRole("button", { name: "Zoom in" }).click()
  assert.ok(Math.abs((await width()) / before - 1.2) < 0.01)
  await page.getByRole("button", { name: "Fit" }).click()
  const area = await page.locator(".pdf-reader__scroll").evaluate((element) => element.clientWidth)
  assert.ok(Math.abs((await width()) - (area - 32)) < 2, `${await width()} vs ${area - 32}`)
  assert.deepEqual(errors, [])
})

test("the page indicator names the page in the middle of the view after a zoom, and a tall page scrolled to", async ({
  openApp,
}) => {
  const { page, errors } = await openApp({ commands: { library_read_pdf: () => paperBytes } })
  await openReader(page, { filePath: PAPER, title: "Quokkas" })
  const position = page.getByTestId("pdf-page-position")
  await position.getByText("Page 1 / 3").waitFor()
  // Zoomed out, all three pages show; Fit then fills the view with page 1, the view still at the top.
  for (let i = 0; i < 4; i++) await page.getByRole("button", { name: "Zoom out" }).click()
  await page.waitForTimeout(300)
  await page.getByRole("button", { name: "Fit" }).click()
  const view = await page.locator(".pdf-reader__scroll").evaluate((scroller) => {
    const box = scroller.getBoundingClientRect()
    const first = document.querySelector('[data-testid="pdf-page-1"]').getBoundingClientRect()
    return { top: scroller.scrollTop, middle: box.top + box.height / 2, page1: [first.top, first.bottom] }
  })
  assert.ok(view.page1[0] <= view.middle && view.middle <= view.page1[1], JSON.stringify(view))
  await position.getByText("Page 1 / 3").waitFor()

  // Fitted, a page is taller than two and a half views: scrolled into the middle of page 2, page 2 is current,
  // and stays so through a zoom in.
  await page.locator(".pdf-reader__scroll").evaluate((scroller) => {
    const second = document.querySelector('[data-testid="pdf-page-2"]')
    scroller.scrollTop = second.offsetTop + second.offsetHeight / 2 - scroller.clientHeight / 2
  })
  await position.getByText("Page 2 / 3").waitFor()
  await page.getByRole("button", { name: "Zoom in" }).click()
  await page.waitForTimeout(300)
  const middlePage = await page.locator(".pdf-reader__scroll").evaluate((scroller) => {
    const box = scroller.getBoundingClientRect()
    const middle = box.top + box.height / 2
    return [...document.querySelectorAll("[data-pdf-page]")].find((holder) => {
      const rect = holder.getBoundingClientRect()
      return rect.top <= middle && middle <= rect.bottom
    })?.dataset.pdfPage
  })
  await position.getByText(`Page ${middlePage} / 3`).waitFor()
  assert.deepEqual(errors, [])
})

test("the reader's document search counts, marks and steps through matches on every page", async ({ openApp }) => {
  const { page, errors } = await openApp({ commands: { library_read_pdf: () => paperBytes } })
  await openReader(page, { filePath: PAPER, title: "Quokkas" })
  const box = page.getByRole("textbox", { name: "Search in document" })
  await box.waitFor()
  const count = page.getByTestId("pdf-search-count")

  // "quokkas" stands on page 1 (title, text) and page 3 (text); case and page do not matter.
  await box.fill("QUOKKAS")
  await count.getByText("1/3").waitFor()
  assert.equal(await page.getByTestId("pdf-page-1").locator(".pdf-page__mark--search").count(), 2)
  assert.equal(await page.getByTestId("pdf-page-3").locator(".pdf-page__mark--search").count(), 1)
  await page.getByRole("button", { name: "Next match" }).click()
  await page.getByRole("button", { name: "Next match" }).click()
  await count.getByText("3/3").waitFor()
  await page.getByTestId("pdf-page-3").getByTestId("pdf-active-match").waitFor()
  await box.press("Enter")
  await count.getByText("1/3").waitFor()
  await box.press("Shift+Enter")
  await count.getByText("3/3").waitFor()

  // A word hyphenated across a line end would be found the same way; a missing word answers 0/0.
  await box.fill("walruses")
  await count.getByText("0/0").waitFor()
  assert.equal(await page.getByRole("button", { name: "Next match" }).isDisabled(), true)
  await box.press("Escape")
  assert.equal(await count.count(), 0)
  assert.equal(await page.locator(".pdf-page__mark--search").count(), 0)
  assert.deepEqual(errors, [])
})

test("the reader's thumbnails show every page and bring the chosen one into view", async ({ openApp }) => {
  const { page, errors } = await openApp({ commands: { library_read_pdf: () => paperBytes } })
  await openReader(page, { filePath: PAPER, title: "Quokkas" })
  await page.getByRole("button", { name: "Show page thumbnails" }).click()
  const rail = page.getByRole("complementary", { name: "Page thumbnails" })
  // The rail shows as soon as page 1 is in; the other pages join it together.
  await rail.getByRole("button", { name: "Page 3" }).waitFor()
  assert.equal(await rail.getByRole("button", { name: /^Page \d$/ }).count(), 3)
  assert.equal(await rail.getByRole("button", { name: "Page 1" }).getAttribute("aria-current"), "page")

  await rail.getByRole("button", { name: "Page 3" }).click()
  await page.getByTestId("pdf-page-position").getByText("Page 3 / 3").waitFor()
  assert.equal(await rail.getByRole("button", { name: "Page 3" }).getAttribute("aria-current"), "page")
  await waitForInk(page, 3)
  // Its thumbnail is drawn too.
  const thumbInk = await rail
    .getByRole("button", { name: "Page 3" })
    .locator("canvas")
    .evaluate((c) => c.width > 0)
  assert.ok(thumbInk)

  await page.getByRole("button", { name: "Hide page thumbnails" }).click()
  assert.equal(await rail.count(), 0)
  assert.deepEqual(errors, [])
})

test("the reader opens a target page with its evidence snippet marked", async ({ openApp }) => {
  const { page, errors } = await openApp({ commands: { library_read_pdf: () => paperBytes } })
  await openReader(page, {
    filePath: PAPER,
    title: "Quokkas",
    page: 2,
    snippet: "counting protocol follows international",
  })
  await page.getByTestId("pdf-page-position").getByText("Page 2 / 3").waitFor()
  await page.getByTestId("pdf-page-2").locator(".pdf-page__mark--evidence").first().waitFor()
  assert.deepEqual(errors, [])
})

test("the reader says why the shell could not read a PDF", async ({ openApp }) => {
  const { page } = await openApp({
    commands: {
      library_read_pdf: () => {
        throw "path is outside the managed library store"
      },
    },
  })
  await openReader(page, { filePath: "/elsewhere.pdf", title: "Elsewhere" })
  await page.getByRole("alert").getByText("Couldn't open the PDF: path is outside the managed library store").waitFor()
})

test("a PDF library that failed to load is loaded again on the next open", async ({ openApp }) => {
  const { page } = await openApp({ commands: { library_read_pdf: () => paperBytes } })
  // The first request for pdf.js's chunk fails, as a dropped connection would; later ones are served.
  let refused = 0
  await page.route(/\/assets\/pdf-[^/]*\.js$/, (route) => (refused++ === 0 ? route.abort() : route.continue()))
  await openReader(page, { filePath: "/store/a/first.pdf", title: "First" })
  await page.getByRole("tabpanel", { name: "First" }).getByRole("alert").waitFor()
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent("wq:open-reader", { detail: { filePath: "/store/b/second.pdf", title: "Second" } }),
    ),
  )
  await waitForInk(page, 1)
  assert.equal(refused, 2)
})

test("the reader says that a PDF is password-protected", async ({ openApp }) => {
  const locked = passwordProtectedPdf()
  const { page } = await openApp({ commands: { library_read_pdf: () => locked } })
  await openReader(page, { filePath: "/store/locked/locked.pdf", title: "Locked" })
  await page.getByRole("alert").getByText("Couldn't open the PDF: the file is protected by a password").waitFor()
})

test("the reader draws a scanned page that has no text, and search says there is none", async ({ openApp }) => {
  // A page of the paper, photographed at 50 dpi: one JPEG image and no text.
  const scanned = readFileSync(fileURLToPath(new URL("../reader/fixtures/scanned-page.pdf", import.meta.url)))
  const { page, errors } = await openApp({ commands: { library_read_pdf: () => scanned } })
  await openReader(page, { filePath: "/store/scan/scanned.pdf", title: "Scan" })
  await waitForInk(page, 1)
  // The text layer is built, and empty.
  const textLayer = page.getByTestId("pdf-page-1").locator(".pdfreader-textlayer")
  await textLayer.locator(".endOfContent").waitFor({ state: "attached" })
  assert.equal(await textLayer.locator("span").count(), 0)
  await page.getByRole("textbox", { name: "Search in document" }).fill("quokkas")
  await page.getByTestId("pdf-search-count").getByText("no text in this PDF").waitFor()
  assert.equal(await page.getByRole("button", { name: "Next match" }).isDisabled(), true)
  assert.deepEqual(errors, [])
})

test("the reader finds a word set as separate touching letters, the LaTeX logo of TeX Live's short guide", async ({
  openApp,
}) => {
  const guide = readFileSync("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf")
  const { page, errors } = await openApp({ commands: { library_read_pdf: () => guide } })
  await openReader(page, { filePath: "/store/guide/l2kurz.pdf", title: "LaTeX2e-Kurzbeschreibung" })
  await page.getByTestId("pdf-page-1").locator(".pdfreader-textlayer span").first().waitFor()
  // Each logo is the letters L, A and TEX, kerned into each other: pdftotext finds 154 of them too.
  await page.getByRole("textbox", { name: "Search in document" }).fill("LaTeX")
  await page.getByTestId("pdf-search-count").getByText("1/154").waitFor({ timeout: 30000 })
  assert.deepEqual(errors, [])
})

test("the reader draws a Chinese PDF with a searchable text layer", async ({ openApp }) => {
  // Compiled by xelatex with an embedded CJK TrueType subset (reader/fixtures/cjk/main.tex).
  const chinese = readFileSync(fileURLToPath(new URL("../reader/fixtures/cjk/main.pdf", import.meta.url)))
  const { page, errors } = await openApp({ commands: { library_read_pdf: () => chinese } })
  await openReader(page, { filePath: "/store/cjk/main.pdf", title: "短尾矮袋鼠" })
  await waitForInk(page, 1)
  await page.getByTestId("pdf-page-1").locator(".pdfreader-textlayer span", { hasText: "罗特尼斯岛" }).waitFor()

  // Three times on page 1 (title and both lines), once on page 2; no spaces separate Chinese words.
  await page.getByRole("textbox", { name: "Search in document" }).fill("矮袋鼠")
  await page.getByTestId("pdf-search-count").getByText("1/4").waitFor()
  assert.equal(await page.getByTestId("pdf-page-1").locator(".pdf-page__mark--search").count(), 3)
  assert.deepEqual(errors, [])
})

test("the reader reads Chinese text set through a predefined character map", async ({ openApp }) => {
  const { page, errors } = await openApp({ commands: { library_read_pdf: () => predefinedCMapPdf("袋鼠在岛上") } })
  await openReader(page, { filePath: "/store/cmap/old.pdf", title: "Old" })
  await page.getByTestId("pdf-page-1").locator(".pdfreader-textlayer span", { hasText: "袋鼠在岛上" }).waitFor()
  await page.getByRole("textbox", { name: "Search in document" }).fill("岛上")
  await page.getByTestId("pdf-search-count").getByText("1/1").waitFor()
  assert.deepEqual(errors, [])
})

test(
  "the reader finds Chinese words in letter-spaced text and Japanese words in vertical columns",
  async ({ openApp }) => {
    const { page, errors } = await openApp({
      commands: {
        library_read_pdf: ({ path }) =>
          path.endsWith("spaced.pdf") ? letterSpacedChinesePdf() : verticalJapanesePdf(),
      },
    })
    const box = page.getByRole("textbox", { name: "Search in document" })
    const count = page.getByTestId("pdf-search-count")

    // pdf.js reads the gaps between letter-spaced characters as spaces: "矩阵" stands on all four lines.
    await openReader(page, { filePath: "/store/cjk/spaced.pdf", title: "矩阵" })
    for (const query of ["矩阵", "矩 阵"]) {
      await box.fill(query)
      await count.getByText("1/4").waitFor()
    }
    assert.equal(await page.getByTestId("pdf-page-1").locator(".pdf-page__mark--search").count(), 4)

    // Vertical columns, right to left: once inside the first column, once from the second into the third, where
    // it is marked on both columns.
    await page.evaluate((detail) => window.dispatchEvent(new CustomEvent("wq:open-reader", { detail })), {
      filePath: "/store/cjk/vertical.pdf",
      title: "歩行者",
    })
    const vertical = page.getByRole("tabpanel", { name: "歩行者" })
    await vertical.getByTestId("pdf-page-1").waitFor()
    const verticalBox = vertical.getByRole("textbox", { name: "Search in document" })
    await verticalBox.fill("歩行者")
    await vertical.getByTestId("pdf-search-count").getByText("1/2").waitFor()
    const pageBox = await vertical.getByTestId("pdf-page-1").boundingBox()
    const scale = pageBox.width / 200
    const columns = await vertical
      .getByTestId("pdf-page-1")
      .locator(".pdf-page__mark--search")
      .evaluateAll((marks) => marks.map((mark) => mark.getBoundingClientRect()))
    const centres = columns.map((rect) => Math.round((rect.left + rect.width / 2 - pageBox.x) / scale))
    assert.deepEqual(centres, [160, 130, 100])
    // The punctuation pdf.js reports in its vertical form reads as the ordinary character, found and copied.
    await verticalBox.fill("は、右側")
    await vertical.getByTestId("pdf-search-count").getByText("1/1").waitFor()
    const copied = await vertical
      .getByTestId("pdf-page-1")
      .locator(".pdfreader-textlayer")
      .evaluate((layer) => {
        getSelection().selectAllChildren(layer)
        const event = new ClipboardEvent("copy", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true })
        layer.querySelector("span").dispatchEvent(event)
        return event.clipboardData.getData("text/plain")
      })
    assert.match(copied, /は、右側/)
    assert.doesNotMatch(copied, /[\ufe10-\ufe19\ufe30-\ufe48]/)
    assert.deepEqual(errors, [])
  },
  { timeoutMs: 60000 },
) // xelatex makes the letter-spaced PDF first.
