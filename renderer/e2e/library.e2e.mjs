// The Library against the real engine: a .bib is imported, filtered, sorted, grouped, range-selected and deleted;
// a paper whose second PDF could not be indexed still opens its readable one.
import assert from "node:assert/strict"
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs"
import { join } from "node:path"
import { fileURLToPath } from "node:url"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"
import { passwordProtectedPdf } from "./support/readerPdfs.mjs"

const BIB = `
@article{lovelace1843, title={Notes on the Analytical Engine}, author={Lovelace, Ada}, year={1843},
  journal={Scientific Memoirs}, doi={10.1000/ae1843}}
@inproceedings{hopper1952, title={The Education of a Computer}, author={Hopper, Grace}, year={1952},
  booktitle={Proceedings of the ACM Meeting}, doi={10.1000/ec1952}}
@article{turing1950, title={Computing Machinery and Intelligence}, author={Turing, Alan}, year={1950},
  journal={Mind}, doi={10.1000/cm1950}}
@article{shannon1948, title={A Mathematical Theory of Communication}, author={Shannon, Claude}, year={1948},
  journal={Bell System Technical Journal}, doi={10.1000/mt1948}}
@misc{knuth1974, title={Structured Programming with go to Statements}, author={Knuth, Donald}, year={1974},
  howpublished={arXiv preprint}}
`

async function engineCall(engine, method, path, body, headers = {}) {
  const reply = await fetch(engine.baseUrl + path, {
    method,
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(reply.ok, `${method} ${path}: ${reply.status}`)
  return reply.status === 204 ? null : reply.json()
}

const rowTitles = (page) => page.getByRole("option").locator(".library-table__title").allTextContents()

test("the Library imports a .bib, filters, sorts, groups, selects a shift-range and deletes it", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  // The native picker answers the next of these lists as the shell would: the bytes of each chosen file.
  const choices = [
    [{ path: "/home/empty.bib", name: "empty.bib", contentBase64: Buffer.from("% nothing\n").toString("base64") }],
    [{ path: "/home/refs.bib", name: "refs.bib", contentBase64: Buffer.from(BIB).toString("base64") }],
  ]
  const { page, errors } = await openApp({
    engine,
    commands: { library_pick_import_files: () => choices.shift() ?? [] },
  })
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await page.keyboard.press("Control+2")
  await page.getByText("This library is empty.").waitFor({ timeout: 15000 })
  const chooseFiles = () => page.getByRole("button", { name: /Choose files to import or drag them here/ }).click()

  // The engine's catalogues are off: adding by DOI fails, and the reason is shown whole, not cut short.
  await page.getByRole("button", { name: /From identifiers/ }).click()
  await page.getByLabel("DOI").fill("10.1000/unknown")
  await page.getByRole("button", { name: "Add", exact: true }).click()
  const doiFailure = page.getByText("Failed: DOI lookup needs the online catalogues, which are turned off")
  await doiFailure.waitFor()
  assert.ok(await doiFailure.evaluate((line) => line.scrollWidth <= line.clientWidth), "the failure is cut short")

  // A file without a single entry is the engine's refusal, shown as such in the import tray.
  const tray = page.getByRole("region", { name: "Import progress" })
  await chooseFiles()
  await tray.getByText("No references found in this file").waitFor()

  await page.getByRole("button", { name: "Dismiss import progress" }).click()
  await chooseFiles()
  await tray.getByText("5 added").waitFor()
  await page.getByText("5 in library").waitFor()
  await tray.getByRole("button", { name: "Dismiss import progress" }).click()

  // Filter by DOI through the menu: the preprint without one drops out, and a chip says why.
  await page.getByRole("button", { name: "Filter", exact: true }).click()
  const menu = page.getByRole("menu", { name: "Library filters" })
  await menu.getByRole("menuitem", { name: /^DOI/ }).click()
  await menu.getByRole("menuitemcheckbox", { name: "Has DOI" }).click()
  await page.keyboard.press("Escape")
  await page.getByText("4 in library").waitFor()
  await page.getByRole("button", { name: "Remove Has DOI filter" }).waitFor()

  // Sorting by year is remembered.
  await page.getByRole("button", { name: "Sort by Year" }).click()
  assert.deepEqual(await rowTitles(page), [
    "Notes on the Analytical Engine",
    "A Mathematical Theory of Communication",
    "Computing Machinery and Intelligence",
    "The Education of a Computer",
  ])
  assert.equal(await page.evaluate(() => localStorage.getItem("wq.library.sort.v1")), "year-asc")

  // Click the second row, shift-click the fourth: three rows in shown order.
  const rows = page.getByRole("option")
  await rows.nth(1).click()
  await rows.nth(3).click({ modifiers: ["Shift"] })
  const selected = () => page.locator('[role="option"][aria-selected="true"] .library-table__title').allTextContents()
  assert.deepEqual(await selected(), [
    "A Mathematical Theory of Communication",
    "Computing Machinery and Intelligence",
    "The Education of a Computer",
  ])

  // Group them: a new collection from the sidebar, then the context menu adds the selection to it.
  await page.getByRole("button", { name: "New collection" }).click()
  await page.getByPlaceholder("Collection name", { exact: true }).fill("Reading")
  await page.keyboard.press("Enter")
  await rows.nth(2).click({ button: "right" })
  const actions = page.getByRole("menu", { name: "Reference actions" })
  await actions.getByRole("menuitem", { name: "Add to collection" }).click()
  await actions.getByRole("menuitem", { name: "Reading" }).click()
  const readingRow = page.locator(".library-collections__row", { hasText: "Reading" })
  await readingRow.getByText("3").waitFor()

  // Delete the range; its memberships go with it.
  await rows.nth(2).click({ button: "right" })
  await actions.getByRole("menuitem", { name: "Delete from library…" }).click()
  await actions.getByText("Delete 3 references from the library?").waitFor()
  await actions.getByRole("button", { name: "Delete" }).click()
  await page.getByText("Deleted 3 references").waitFor()
  await page.getByText("1 in library").waitFor()
  await readingRow.getByText("0").waitFor()
  const remaining = await engineCall(engine, "GET", "/v1/references")
  assert.deepEqual(remaining.references.map((p) => p.title).sort(), [
    "Notes on the Analytical Engine",
    "Structured Programming with go to Statements",
  ])
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("wq.library.collections.members.v1"))), {})

  // After a reload the filters start afresh and the sort is still by year.
  await page.reload()
  await page.getByText("2 in library").waitFor({ timeout: 15000 })
  assert.deepEqual(await rowTitles(page), [
    "Notes on the Analytical Engine",
    "Structured Programming with go to Statements",
  ])

  // Keys of the focused list: select all, Escape clears, an arrow moves a single selection.
  const selectedCount = () => page.locator('[role="option"][aria-selected="true"]').count()
  await rows.first().click()
  await page.keyboard.press("Control+a")
  assert.equal(await selectedCount(), 2)
  await page.keyboard.press("Escape")
  assert.equal(await selectedCount(), 0)
  await page.keyboard.press("ArrowDown")
  await page.keyboard.press("ArrowDown")
  assert.deepEqual(await selected(), ["Structured Programming with go to Statements"])
  assert.deepEqual(errors, [])
})

test("a paper whose newer PDF could not be indexed opens its readable one, its badge clear of the title", async ({
  openApp,
  startEngine,
}) => {
  // Made before the engine is called: the TeX run holds this process's loop, and on a busy machine a connection the
  // engine closed after its 5 s idle meanwhile would be taken for open by the next call, which then fails.
  const lockedBytes = passwordProtectedPdf()
  const engine = await startEngine()
  await engineReady(engine)
  const store = join(engine.dataDir, "store")
  mkdirSync(join(store, "p_1"), { recursive: true })
  await engineCall(engine, "POST", "/v1/fs/authorize-store", { root: store }, { "X-WQ-Fs-Token": engine.fsToken })
  const readable = join(store, "p_1", "quokkas.pdf")
  copyFileSync(fileURLToPath(new URL("../reader/fixtures/paper/main.pdf", import.meta.url)), readable)
  const locked = join(store, "p_1", "locked.pdf")
  writeFileSync(locked, lockedBytes)
  const { paper } = await engineCall(engine, "POST", "/v1/references", { title: "Quokkas at Scale" })
  for (const path of [readable, locked])
    await engineCall(engine, "POST", "/v1/index/paper", {
      paper_id: paper.paper_id,
      file_path: path,
      background: false,
    })

  const { page, host, errors } = await openApp({
    engine,
    commands: { library_read_pdf: ({ path }) => readFileSync(path) },
  })
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await page.keyboard.press("Control+2")
  const row = page.getByRole("option").filter({ hasText: "Quokkas at Scale" })
  const badge = row.getByTitle("PDF indexing failed — select this reference to retry")
  await badge.waitFor()
  const [badgeBox, titleBox] = [await badge.boundingBox(), await row.locator(".library-table__title").boundingBox()]
  assert.ok(badgeBox.x + badgeBox.width <= titleBox.x, `the badge ${JSON.stringify(badgeBox)} runs into the title`)

  await row.getByRole("button", { name: "Open the PDF" }).click()
  await page.getByTestId("pdf-page-1").locator(".pdfreader-textlayer span", { hasText: "Rottnest" }).waitFor()
  assert.deepEqual(host.callsOf("library_read_pdf"), [{ path: readable }])
  assert.deepEqual(errors, [])
})
