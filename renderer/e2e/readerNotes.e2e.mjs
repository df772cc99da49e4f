// Highlights, notes and translation in the reader, against the real engine: annotations persist through the
// engine's routes, and the test translator fills a translated tab page by page.
import assert from "node:assert/strict"
import { copyFileSync, mkdirSync, readFileSync } from "node:fs"
import { join } from "node:path"
import { fileURLToPath } from "node:url"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

const PAPER_PDF = fileURLToPath(new URL("../reader/fixtures/paper/main.pdf", import.meta.url))
const paperBytes = readFileSync(PAPER_PDF)

async function engineCall(engine, method, path, body, headers = {}) {
  const reply = await fetch(engine.baseUrl + path, {
    method,
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(reply.ok, `${method} ${path}: ${reply.status} ${await reply.clone().text()}`)
  return reply.status === 204 ? null : reply.json()
}

async function openReader(page, target) {
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await page.evaluate((detail) => window.dispatchEvent(new CustomEvent("wq:open-reader", { detail })), target)
}

// Selects a text-layer span of a page as a user's drag would, and ends it with the pointer-up the reader listens
// to; without `pointerUp`, as the keyboard would.
async function selectSpan(page, pageNo, text, { pointerUp = true } = {}) {
  const span = page.getByTestId(`pdf-page-${pageNo}`).locator(".pdfreader-textlayer span", { hasText: text }).first()
  await span.waitFor()
  await span.evaluate((element, pointerUp) => {
    const range = document.createRange()
    range.selectNodeContents(element)
    const selection = window.getSelection()
    selection.removeAllRanges()
    selection.addRange(range)
    if (pointerUp) element.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }))
  }, pointerUp)
}

const annotationsOf = async (engine, paperId) =>
  (await engineCall(engine, "GET", `/v1/papers/${paperId}/user-annotations`)).annotations

// The reader draws a new highlight, and drops a deleted one, before the engine has answered: the engine's list,
// once `settled` holds of it (or as it is after ten seconds, for the assertion to show).
async function annotationsOnceStored(engine, paperId, settled) {
  for (let tries = 0; ; tries++) {
    const annotations = await annotationsOf(engine, paperId)
    if (settled(annotations) || tries === 100) return annotations
    await new Promise((done) => setTimeout(done, 100))
  }
}
const someStored = (annotations) => annotations.length > 0
const noneStored = (annotations) => annotations.length === 0

// The paper PDF in a reader tab, as a library paper of the real engine titled `title`.
async function openPaperReader({ openApp, startEngine }, title) {
  const engine = await startEngine()
  await engineReady(engine)
  const { paper } = await engineCall(engine, "POST", "/v1/references", { title })
  const { page, errors } = await openApp({ engine, commands: { library_read_pdf: () => paperBytes } })
  await openReader(page, { filePath: "/store/q/quokkas.pdf", title, paperId: paper.paper_id })
  return { engine, paper, page, errors }
}

test("a selection becomes a highlight, is listed in Notes, takes a note and is deleted", async (context) => {
  const { engine, paper, page, errors } = await openPaperReader(context, "Quokkas at Scale")

  await selectSpan(page, 1, "Rottnest")
  await page.getByRole("toolbar", { name: "Selection" }).getByRole("button", { name: "Highlight" }).click()
  await page.getByTestId("pdf-page-1").locator(".pdf-page__mark--user").first().waitFor()
  const [stored] = await annotationsOnceStored(engine, paper.paper_id, someStored)
  assert.equal(stored.page_no, 1)
  assert.match(stored.quoted_text, /Rottnest/)
  assert.equal(stored.rects[0].coord_origin, "TOPLEFT")
  // The toolbar goes once the reader has the engine's answer, a moment after the engine has the highlight.
  await page.getByRole("toolbar", { name: "Selection" }).waitFor({ state: "detached" })

  // Listed in Notes; a note written there is stored by the engine.
  await page.getByRole("button", { name: "Highlights & notes" }).click()
  const card = page.getByRole("article", { name: "Annotation on page 1" })
  await card.getByText(stored.quoted_text).waitFor()
  await card.getByRole("button", { name: "+ Add note" }).click()
  await card.getByRole("textbox", { name: "Note" }).fill("  Counted twice  ")
  await card.getByRole("textbox", { name: "Note" }).blur()
  await card.getByRole("button", { name: "Counted twice" }).waitFor()
  assert.equal((await annotationsOf(engine, paper.paper_id))[0].note_text, "Counted twice")

  // Deleting from the card asks first.
  await card.hover()
  await card.getByRole("button", { name: "Delete annotation" }).click()
  await page.getByRole("dialog").getByText("Delete this annotation?").waitFor()
  await page.getByRole("button", { name: "Delete", exact: true }).click()
  await page.getByText("Select text in the PDF, then choose Highlight or Note.").waitFor()
  assert.deepEqual(await annotationsOnceStored(engine, paper.paper_id, noneStored), [])
  assert.deepEqual(errors, [])
})

test("the selection toolbar goes with its selection, and a highlight is of the current selection", async (context) => {
  const { engine, paper, page, errors } = await openPaperReader(context, "Quokkas")
  const toolbar = page.getByRole("toolbar", { name: "Selection" })

  await selectSpan(page, 1, "Rottnest")
  await toolbar.waitFor()
  await page.evaluate(() => window.getSelection().removeAllRanges())
  await toolbar.waitFor({ state: "detached" })

  // A selection on page 1, then one on page 3 made without the pointer: the highlight is of page 3's text.
  await selectSpan(page, 1, "Rottnest")
  await page.getByTestId("pdf-page-3").scrollIntoViewIfNeeded()
  await selectSpan(page, 3, "wallaby", { pointerUp: false })
  await toolbar.getByRole("button", { name: "Highlight" }).click()
  await page.getByTestId("pdf-page-3").locator(".pdf-page__mark--user").first().waitFor()
  const [stored] = await annotationsOnceStored(engine, paper.paper_id, someStored)
  assert.equal(stored.page_no, 3)
  assert.doesNotMatch(stored.quoted_text, /Rottnest/)
  assert.deepEqual(errors, [])
})

test("a click on a highlight offers to delete it at once; Note opens its card to write in", async (context) => {
  const { engine, paper, page, errors } = await openPaperReader(context, "Quokkas")

  await selectSpan(page, 1, "Rottnest")
  await page.getByRole("toolbar", { name: "Selection" }).getByRole("button", { name: "Note" }).click()
  await page.getByRole("textbox", { name: "Note" }).waitFor()
  assert.equal(
    await page.getByRole("textbox", { name: "Note" }).evaluate((box) => box === document.activeElement),
    true,
  )
  await page.getByRole("textbox", { name: "Note" }).blur()
  await page.getByRole("button", { name: "+ Add note" }).waitFor()

  const mark = page.getByTestId("pdf-page-1").locator(".pdf-page__mark--user").first()
  const box = await mark.boundingBox()
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2)
  await page.getByRole("button", { name: "Delete highlight" }).click()
  assert.equal(await mark.count(), 0)
  assert.deepEqual(await annotationsOnceStored(engine, paper.paper_id, noneStored), [])
  assert.deepEqual(errors, [])
})

// The engine with its test translator, the paper in a store it may read, and the shell's translate command over
// it: one engine call, the whole document so far sent back as Base64.
async function translatingEngine(startEngine) {
  const engine = await startEngine({ env: { FENK_ENGINE_TEST_TRANSLATOR: "1" } })
  await engineReady(engine)
  const store = join(engine.dataDir, "store")
  mkdirSync(join(store, "p_1"), { recursive: true })
  const stored = join(store, "p_1", "quokkas.pdf")
  copyFileSync(PAPER_PDF, stored)
  const asShell = { "X-WQ-Fs-Token": engine.fsToken }
  await engineCall(engine, "POST", "/v1/fs/authorize-store", { root: store }, asShell)
  const translate = async ({ path, targetLang, pages }) => {
    const reply = await engineCall(
      engine,
      "POST",
      "/v1/translations/pdf",
      { file_path: path, pages, source_lang: "en", target_lang: targetLang },
      asShell,
    )
    const whole = reply.artifacts.find((artifact) => artifact.kind === "translated_pdf")
    return {
      pdfBase64: readFileSync(whole.path).toString("base64"),
      totalPages: reply.total_pages,
      completedPages: reply.completed_pages,
      completedPageNumbers: reply.artifacts.filter((a) => a.kind === "page_pdf").map((a) => a.page_no),
      targetLang,
    }
  }
  return { engine, stored, translate }
}

test("a translation opens in its own tab and fills in page by page with the test translator", async ({
  openApp,
  startEngine,
}) => {
  const { engine, stored, translate } = await translatingEngine(startEngine)
  const { page, host, errors } = await openApp({
    engine,
    commands: { library_read_pdf: ({ path }) => readFileSync(path), library_translate_pdf: translate },
  })
  await openReader(page, { filePath: stored, title: "Quokkas" })
  await page.getByRole("button", { name: "Translate" }).click()
  // Without a library paper there is nothing to annotate, and no side panel.
  assert.equal(await page.getByRole("button", { name: "Highlights & notes" }).count(), 0)
  await page.getByRole("menuitem", { name: "日本語" }).click()

  const reader = page.getByRole("tabpanel", { name: "Quokkas (ja)" })
  await reader.getByTestId("translation-status").filter({ hasText: "Done · 3p" }).waitFor({ timeout: 20000 })
  assert.deepEqual(
    host.callsOf("library_translate_pdf").map((call) => call.pages),
    [[1], [2], [3]],
  )
  // Every page of the copy now reads as translated; pages draw their text once scrolled into view.
  for (const pageNo of [1, 2, 3]) {
    const shown = reader.getByTestId(`pdf-page-${pageNo}`)
    await shown.scrollIntoViewIfNeeded()
    await shown.locator(".pdfreader-textlayer span", { hasText: "[ja]" }).waitFor()
  }
  assert.equal(await reader.getByRole("button", { name: "Translate" }).count(), 0)
  assert.deepEqual(errors, [])
})

test("a translated tab of a library paper neither draws nor stores the original's highlights, and keeps its Agent tab", async ({
  openApp,
  startEngine,
}) => {
  const { engine, stored, translate } = await translatingEngine(startEngine)
  const { paper } = await engineCall(engine, "POST", "/v1/references", { title: "Quokkas" })
  const highlight = { l: 60, t: 80, r: 300, b: 95, coord_origin: "TOPLEFT" }
  await engineCall(engine, "POST", `/v1/papers/${paper.paper_id}/user-annotations`, {
    page_no: 1,
    rects: [highlight],
    quoted_text: "Quokkas live on Rottnest Island",
    note_text: "",
    color: "#FDE047",
  })
  const { page, errors } = await openApp({
    engine,
    commands: { library_read_pdf: ({ path }) => readFileSync(path), library_translate_pdf: translate },
  })
  await openReader(page, { filePath: stored, title: "Quokkas", paperId: paper.paper_id })
  await page.getByTestId("pdf-page-1").locator(".pdf-page__mark--user").waitFor({ state: "attached" })

  await page.getByRole("button", { name: "Translate" }).click()
  await page.getByRole("menuitem", { name: "日本語" }).click()
  const reader = page.getByRole("tabpanel", { name: "Quokkas (ja)" })
  await reader.getByTestId("translation-status").filter({ hasText: "Done · 3p" }).waitFor({ timeout: 20000 })
  await reader.getByTestId("pdf-page-1").locator(".pdfreader-textlayer span", { hasText: "[ja]" }).first().waitFor()
  assert.equal(await reader.locator(".pdf-page__mark--user").count(), 0)

  // Selecting translated text offers nothing to keep; the assistant about the paper stays beside it.
  const span = reader.getByTestId("pdf-page-1").locator(".pdfreader-textlayer span", { hasText: "[ja]" }).first()
  await span.evaluate((element) => {
    getSelection().selectAllChildren(element)
    element.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }))
  })
  await page.waitForTimeout(200)
  assert.equal(await page.getByRole("toolbar", { name: "Selection" }).count(), 0)
  assert.equal(await reader.getByRole("button", { name: "Highlights & notes" }).count(), 0)
  await reader.getByRole("button", { name: "New chat" }).waitFor()
  assert.equal((await annotationsOf(engine, paper.paper_id)).length, 1)
  assert.deepEqual(errors, [])
})

test("a translated tab scrolled down stays where it is while newer versions arrive", async ({
  openApp,
  startEngine,
}) => {
  const { engine, stored, translate } = await translatingEngine(startEngine)
  // Each page's reply waits for the test to let it through.
  const gates = []
  const release = () => gates.shift()()
  const gated = async (args) => {
    await new Promise((open) => gates.push(open))
    return translate(args)
  }
  const { page, errors } = await openApp({
    engine,
    commands: { library_read_pdf: ({ path }) => readFileSync(path), library_translate_pdf: gated },
  })
  await openReader(page, { filePath: stored, title: "Quokkas (ja)", translate: { lang: "ja", sourceTitle: "Quokkas" } })
  const reader = page.getByRole("tabpanel", { name: "Quokkas (ja)" })
  const waitForGate = async () => {
    while (gates.length === 0) await page.waitForTimeout(20)
  }
  await waitForGate()
  release()
  await reader.getByTestId("pdf-page-3").waitFor()
  await reader.locator(".pdf-reader__scroll").evaluate((scroller) => (scroller.scrollTop = scroller.scrollHeight))
  await reader.getByTestId("pdf-page-position").getByText("Page 3 / 3").waitFor()
  await reader.getByTestId("pdf-page-3").locator(".pdfreader-textlayer span").first().waitFor()

  // From here on, watch every frame: the page list, the scroll position and page 3's text.
  await reader.evaluate((panel) => {
    const scroller = panel.querySelector(".pdf-reader__scroll")
    const seen = { fewestPages: Infinity, lowestScroll: Infinity, page3TextEmptied: false }
    const look = () => {
      seen.fewestPages = Math.min(seen.fewestPages, panel.querySelectorAll("[data-pdf-page]").length)
      seen.lowestScroll = Math.min(seen.lowestScroll, scroller.scrollTop)
      const text = panel.querySelector('[data-testid="pdf-page-3"] .pdfreader-textlayer')
      if (!text || text.querySelectorAll("span").length === 0) seen.page3TextEmptied = true
    }
    new MutationObserver(look).observe(panel, { childList: true, subtree: true })
    scroller.addEventListener("scroll", look)
    window.__growing = { seen, scrolled: scroller.scrollTop }
  })
  for (let i = 0; i < 2; i++) {
    await waitForGate()
    release()
  }
  await reader.getByTestId("translation-status").filter({ hasText: "Done · 3p" }).waitFor()
  // The last version is shown once page 3 reads as translated; a page list that dropped pages ends the wait too.
  await page.waitForFunction(
    () =>
      window.__growing.seen.fewestPages < 3 ||
      [...document.querySelectorAll('[data-testid="pdf-page-3"] .pdfreader-textlayer span')].some((span) =>
        span.textContent.includes("[ja]"),
      ),
  )
  const { seen, scrolled } = await page.evaluate(() => window.__growing)
  assert.equal(seen.fewestPages, 3)
  assert.ok(seen.lowestScroll >= scrolled - 1, `scrolled back from ${scrolled} to ${seen.lowestScroll}`)
  assert.equal(seen.page3TextEmptied, false)
  await reader.getByTestId("pdf-page-position").getByText("Page 3 / 3").waitFor()
  assert.deepEqual(errors, [])
})

test("a citation chip of the assistant in the reader opens the cited page", async ({ openApp, startEngine }) => {
  const engine = await startEngine({ env: { FENK_ENGINE_SCRIPTED_AGENT: "1" } })
  await engineReady(engine)
  const store = join(engine.dataDir, "store")
  mkdirSync(join(store, "p_q"), { recursive: true })
  const stored = join(store, "p_q", "quokkas.pdf")
  copyFileSync(PAPER_PDF, stored)
  await engineCall(engine, "POST", "/v1/fs/authorize-store", { root: store }, { "X-WQ-Fs-Token": engine.fsToken })
  const { paper } = await engineCall(engine, "POST", "/v1/references", { title: "Quokkas at Scale" })
  await engineCall(engine, "POST", "/v1/index/paper", {
    paper_id: paper.paper_id,
    file_path: stored,
    background: false,
  })

  const { files } = await engineCall(engine, "GET", `/v1/references/${paper.paper_id}`)

  const { page, errors } = await openApp({ engine, commands: { library_read_pdf: ({ path }) => readFileSync(path) } })
  // The engine's passage search is given here, so this test pins what the reader does with a cited passage.
  const passage = {
    text: "The counting protocol follows international practice.",
    matched_text: "The counting protocol follows international practice.",
    citekey: null,
    title: "Quokkas at Scale",
    page_no: 2,
    paper_id: paper.paper_id,
    file_id: files[0].file_id,
    rects: [],
    confidence: 1,
  }
  await page.route(`${engine.baseUrl}/v1/evidence/find`, (route) =>
    route.fulfill({
      json: { passages: [passage] },
      headers: { "Access-Control-Allow-Origin": new URL(page.url()).origin },
    }),
  )
  await openReader(page, { filePath: stored, title: "Quokkas at Scale", paperId: paper.paper_id })
  await page.getByTestId("pdf-page-position").getByText("Page 1 / 3").waitFor()
  const composer = page.getByRole("textbox").last()
  await composer.fill("Which counting protocol do the observers follow?")
  await composer.press("Enter")
  const chip = page.getByRole("button", { name: "Citation 1: Quokkas at Scale, p. 2" })
  await chip.waitFor({ timeout: 20000 })
  await chip.click()
  await page.getByTestId("pdf-page-position").getByText("Page 2 / 3").waitFor()
  await page.getByTestId("pdf-page-2").locator(".pdf-page__mark--evidence").first().waitFor()
  assert.deepEqual(errors, [])
})

test("at 150 % page zoom the selection toolbar sits under its selection's end and a highlight's pop-up at the click", async (context) => {
  const { page, errors } = await openPaperReader(context, "Quokkas")
  await page.evaluate(() => {
    document.documentElement.style.zoom = "1.5"
  })
  // Every box in the viewport's pixels, as the pointer and the eye see them.
  await selectSpan(page, 1, "Rottnest")
  const toolbar = page.getByRole("toolbar", { name: "Selection" })
  await toolbar.waitFor()
  const selected = await page
    .getByTestId("pdf-page-1")
    .locator(".pdfreader-textlayer span", { hasText: "Rottnest" })
    .first()
    .boundingBox()
  const placed = await toolbar.boundingBox()
  const [endX, endY] = [selected.x + selected.width, selected.y + selected.height]
  assert.ok(Math.abs(placed.x - endX) < 3, `toolbar at x ${placed.x}, the selection ends at ${endX}`)
  assert.ok(placed.y >= endY - 1 && placed.y - endY < 20, `toolbar at y ${placed.y}, the selection's line ends ${endY}`)

  await toolbar.getByRole("button", { name: "Highlight" }).click()
  const mark = page.getByTestId("pdf-page-1").locator(".pdf-page__mark--user").first()
  await mark.waitFor()
  // The highlight is drawn at once, but answers a click only once kept: the toolbar goes then.
  await toolbar.waitFor({ state: "detached" })
  const markBox = await mark.boundingBox()
  const click = { x: markBox.x + markBox.width / 2, y: markBox.y + markBox.height / 2 }
  await page.mouse.click(click.x, click.y)
  const popup = await page.getByRole("dialog", { name: "Highlight" }).boundingBox()
  assert.ok(Math.abs(popup.x - click.x) < 3, `pop-up at x ${popup.x}, clicked at ${click.x}`)
  assert.ok(popup.y >= click.y && popup.y - click.y < 20, `pop-up at y ${popup.y}, clicked at ${click.y}`)
  assert.deepEqual(errors, [])
})
