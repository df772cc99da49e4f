// The citation network in Chromium (WebGL through SwiftShader): it draws, hover dims, a click selects and shows
// the card, and "+ Save to library" saves and recolours the work. Nodes are found by their colours on the canvas.
import assert from "node:assert/strict"
import { test } from "./support/harness.mjs"
import { colorPatches, settledPatches } from "./support/canvasColors.mjs"

const LAB = "/library/network/lab/network-lab.html"
const ACCENT = 0x1a60cc
const SAVED = 0x81a7e2
const JOURNAL = 0x30b0c7
const PREPRINT = 0x9b7fc4

test("the citation network draws, selects on click, saves from its card and opens papers", async ({ openApp }) => {
  const { page, errors } = await openApp({ path: LAB, contextOptions: { viewport: { width: 1000, height: 700 } } })
  const network = page.getByRole("img", { name: "Citation network" })
  await page.getByText("size = how many of yours cite it").waitFor()
  await page.getByText("Laying out the network…").waitFor({ state: "detached", timeout: 15000 })

  // Three papers and two works: the untitled work and the paper known only through it are not drawn.
  const papers = await settledPatches(network, ACCENT)
  assert.equal(papers.length, 3, JSON.stringify(papers))
  const [journal] = await colorPatches(network, JOURNAL)
  assert.ok(journal, "the journal article is drawn in the journal colour")
  assert.equal((await colorPatches(network, PREPRINT)).length, 1)

  // Hover dims the preprint, which the hovered work shares no link with; nothing is selected yet.
  await page.mouse.move(journal.x, journal.y)
  await page.waitForFunction(() => document.querySelector("canvas")?.style.cursor === "pointer")
  await waitUntil(async () => (await colorPatches(network, PREPRINT)).length === 0, "the preprint dims")
  assert.equal(await page.getByRole("region", { name: "Selected node" }).count(), 0)

  await page.mouse.down()
  await page.mouse.move(journal.x + 1, journal.y + 1) // A small slip is still a click.
  await page.mouse.up()
  const card = page.getByRole("region", { name: "Selected node" })
  await card.getByText("Notes on the Analytical Engine").waitFor()
  await card.getByText("Journal of Scientific Memoirs · Ada Lovelace · 1843 · cited by 3 of yours").waitFor()
  assert.equal(await card.getByRole("link", { name: "DOI" }).getAttribute("title"), "Open DOI 10.1000/ae1843")

  await card.getByRole("button", { name: "+ Save to library" }).click()
  await card.getByText("in library ✓").waitFor()
  assert.deepEqual(await page.evaluate(() => window.__networkLab.saved), ["lovelace"])
  await page.mouse.move(5, 690) // Off every node, so nothing is dimmed.
  await waitUntil(async () => (await colorPatches(network, SAVED)).length === 1, "the saved work turns lighter")
  assert.equal((await colorPatches(network, JOURNAL)).length, 0)

  // Empty space clears the selection; a paper offers to show itself in the library.
  await page.mouse.click(5, 690)
  await card.waitFor({ state: "detached" })
  await page.mouse.click(papers[0].x, papers[0].y)
  await card.getByText("In your library").waitFor()
  await card.getByRole("button", { name: "Show in library" }).click()
  const opened = await page.evaluate(() => window.__networkLab.opened)
  assert.equal(opened.length, 1)
  assert.match(opened[0], /^p-(turing|hopper|shannon)$/)
  assert.deepEqual(errors, [])
})

test("a drag pans the network without selecting, and the wheel zooms", async ({ openApp }) => {
  const { page, errors } = await openApp({ path: LAB, contextOptions: { viewport: { width: 1000, height: 700 } } })
  const network = page.getByRole("img", { name: "Citation network" })
  await page.getByText("Laying out the network…").waitFor({ state: "detached", timeout: 15000 })
  const [journal] = await settledPatches(network, JOURNAL)

  await page.mouse.move(journal.x, journal.y)
  await page.mouse.down()
  await page.mouse.move(journal.x + 40, journal.y + 30, { steps: 4 })
  await page.mouse.up()
  const [moved] = await settledPatches(network, JOURNAL)
  assert.ok(Math.abs(moved.x - journal.x - 40) < 2 && Math.abs(moved.y - journal.y - 30) < 2, JSON.stringify(moved))
  assert.equal(await page.getByRole("region", { name: "Selected node" }).count(), 0)

  // Zooming in around the node keeps it under the pointer and makes it larger.
  await page.mouse.move(moved.x, moved.y)
  await page.mouse.wheel(0, -300)
  const [zoomed] = await settledPatches(network, JOURNAL)
  assert.ok(zoomed.size > moved.size * 2, `${zoomed.size} vs ${moved.size}`)
  assert.ok(Math.hypot(zoomed.x - moved.x, zoomed.y - moved.y) < 2, JSON.stringify(zoomed))
  assert.deepEqual(errors, [])
})

async function waitUntil(check, what, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting until ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}
