// Prints how long the page stays busy while the Library imports a journal's whole bibliography (TeX Live's
// TUGboat file, 4,839 entries, 3.8 MB) dropped on it: the longest task on the page from the drop until the tray and
// the list are done, and how many tasks ran over 50 ms. Then how soon the Library shows its first rows when it opens
// on 10,000 papers, on the first visit after a launch (engine and page started afresh) and on a later one. In
// headless Chromium against the real engine; the workspace's own preload, which the shell
// starts after launch, is let finish first: it is no part of either. Figures only: it is not a test. Run from
// renderer/ after a build:
//   node bench/libraryImport.bench.mjs [runs]
import { existsSync, readFileSync, statSync } from "node:fs"
import { mkdtemp, rm } from "node:fs/promises"
import { tmpdir } from "node:os"
import { dirname, join, resolve } from "node:path"
import { fileURLToPath } from "node:url"
import { chromium } from "playwright-core"
import { engineReady, startEngine } from "../e2e/support/engine.mjs"
import { shellRendered } from "../e2e/support/harness.mjs"
import { installSubstituteHost } from "../e2e/support/substituteHost.mjs"
import { startStaticServer } from "../e2e/support/staticServer.mjs"

const here = dirname(fileURLToPath(import.meta.url))
const repo = resolve(here, "../..")
const RUNS = Number(process.argv[2] ?? 3)
const TUGBOAT = "/usr/share/texlive/texmf-dist/bibtex/bib/beebe/tugboat.bib"

const dist = [join(repo, "build/out/renderer"), join(repo, "out/renderer")]
  .filter((dir) => existsSync(join(dir, "index.html")))
  .sort((a, b) => statSync(join(b, "index.html")).mtimeMs - statSync(join(a, "index.html")).mtimeMs)[0]
if (!dist) throw new Error("no built renderer: run the build (or `npx vite build` in renderer/) first")
if (!existsSync(TUGBOAT)) throw new Error(`${TUGBOAT} is missing: TeX Live's bibliographies are part of the set-up`)

// Every task of the page over 50 ms, from the start of the page on.
function recordLongTasks() {
  window.__longTasks = []
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration })
  }).observe({ type: "longtask", buffered: true })
}

async function openLibrary(browser, origin, engine) {
  const context = await browser.newContext()
  const page = await context.newPage()
  await installSubstituteHost(page, { engine })
  await page.addInitScript(recordLongTasks)
  await page.goto(origin)
  await shellRendered(page)
  await page.waitForFunction(() =>
    performance.getEntriesByType("resource").some((entry) => entry.name.includes("WorkspaceWindow")),
  )
  await page.waitForTimeout(500)
  return { context, page }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function importRun(browser, origin) {
  const engine = await startEngine({ allowedOrigins: [origin] })
  try {
    await engineReady(engine)
    const { context, page } = await openLibrary(browser, origin, engine)
    await page.keyboard.press("Control+2")
    await page.getByText("This library is empty.").waitFor({ timeout: 15000 })
    // The file as the page holds a dropped one, made before the clock starts.
    await page.evaluate((base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))
      window.__dropped = new File([bytes], "tugboat.bib")
    }, readFileSync(TUGBOAT).toString("base64"))
    await page.waitForTimeout(500)
    const began = await page.evaluate(() => {
      const transfer = new DataTransfer()
      transfer.items.add(window.__dropped)
      const target = document.querySelector(".library-empty__drop")
      const began = performance.now()
      target.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }))
      return began
    })
    await page.getByText(/[\d,]+ added/).waitFor({ timeout: 120000 })
    await page.getByText(/^[\d,]{4,} in library$/).waitFor({ timeout: 60000 })
    await page.waitForTimeout(1500) // What follows the list: rendering, and the queue's cited-works check.
    const tasks = await page.evaluate((from) => window.__longTasks.filter((task) => task.start >= from), began)
    const ended = await page.evaluate(() => performance.now())
    await context.close()
    return {
      longest: Math.max(0, ...tasks.map((task) => task.duration)),
      over50: tasks.length,
      busy: tasks.reduce((sum, task) => sum + task.duration, 0),
      seconds: (ended - began) / 1000,
    }
  } finally {
    await engine.stop()
  }
}

// About 800 characters, as real abstracts run: a list of 10,000 papers with them is some 8 MB.
const abstract = (index) =>
  Array.from(
    { length: 7 },
    (_, sentence) =>
      `We study <i>${["neural", "retrieval", "graph"][(index + sentence) % 3]}</i> methods with heavy markup and ` +
      `more words, as abstracts have (part ${sentence}).`,
  ).join(" ")

function bibtexFile(count) {
  const words = ["neural", "retrieval", "graph", "protein", "quantum", "language", "vision", "causal", "sparse"]
  let text = ""
  for (let index = 0; index < count; index++)
    text +=
      `@article{key${index}, title = {{${words[index % 9]}} Methods for ${words[((index / 9) % 9) | 0]} Analysis, ` +
      `Part ${index}}, author = {M{\\"u}ller, J{\\"o}rg and Doe, Jane}, journal = {Journal ${index % 40}}, ` +
      `year = ${1990 + (index % 35)}, doi = {10.5555/bench.${index}}, abstract = {${abstract(index)}}}\n`
  return text
}

async function openRun(browser, origin, engine) {
  const { context, page } = await openLibrary(browser, origin, engine)
  // From the key reaching the page to the frame that first shows a row, both seen from the page: the driver's own
  // round trips are no part of it.
  await page.evaluate(() => {
    addEventListener("keydown", (event) => (window.__keyAt ??= event.timeStamp), { capture: true })
    const watch = () => {
      if (document.querySelector('[role="option"]')) window.__rowsShown = performance.now()
      else requestAnimationFrame(watch)
    }
    requestAnimationFrame(watch)
  })
  await page.keyboard.press("Control+2")
  await page.locator('[role="option"]').first().waitFor({ timeout: 30000 })
  const [began, shown] = await page
    .waitForFunction(() => window.__rowsShown && [window.__keyAt, window.__rowsShown])
    .then((handle) => handle.jsonValue())
  const tasks = await page.evaluate((from) => window.__longTasks.filter((task) => task.start >= from), began)
  await context.close()
  return { firstRows: shown - began, longest: Math.max(0, ...tasks.map((task) => task.duration)) }
}

const server = await startStaticServer(dist)
const browser = await chromium.launch({
  executablePath: process.env.FENK_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
})
try {
  const imports = []
  for (let run = 0; run < RUNS; run++) imports.push(await importRun(browser, server.origin))
  console.log(
    `import of tugboat.bib (${(statSync(TUGBOAT).size / 1e6).toFixed(1)} MB) dropped on the Library, median of ${RUNS}: ` +
      `longest task ${median(imports.map((r) => r.longest)).toFixed(0)} ms (target at most 100), ` +
      `${median(imports.map((r) => r.over50))} tasks over 50 ms, ${median(imports.map((r) => r.busy)).toFixed(0)} ms ` +
      `busy in ${median(imports.map((r) => r.seconds)).toFixed(1)} s`,
  )

  const dataDir = await mkdtemp(join(tmpdir(), "fenk-bench-library-"))
  try {
    const library = await startEngine({ allowedOrigins: [server.origin], dataDir })
    await engineReady(library)
    const reply = await fetch(library.baseUrl + "/v1/references/import", {
      method: "POST",
      headers: { Authorization: `Bearer ${library.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ content: bibtexFile(10000), format: "bibtex" }),
    })
    await library.stop()
    if (!reply.ok) throw new Error(`import of 10,000 papers: ${reply.status}`)
    // The first visit after a launch: each run starts the engine afresh on the same library, and a new page.
    const firsts = []
    const agains = []
    for (let run = 0; run < RUNS; run++) {
      const engine = await startEngine({ allowedOrigins: [server.origin], dataDir })
      try {
        await engineReady(engine)
        firsts.push(await openRun(browser, server.origin, engine))
        agains.push(await openRun(browser, server.origin, engine))
      } finally {
        await engine.stop()
      }
    }
    const report = (opens) =>
      `first rows after ${median(opens.map((r) => r.firstRows)).toFixed(0)} ms (target at most 300), longest task ` +
      `${median(opens.map((r) => r.longest)).toFixed(0)} ms`
    console.log(`Library opened on 10,000 papers, median of ${RUNS}, first visit after a launch: ${report(firsts)}`)
    console.log(`Library opened on 10,000 papers, median of ${RUNS}, a later visit: ${report(agains)}`)
  } finally {
    await rm(dataDir, { recursive: true, force: true })
  }
} finally {
  await browser.close()
  await server.close()
}
