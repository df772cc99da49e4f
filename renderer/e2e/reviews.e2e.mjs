// The Reviews screen against the real engine: a review created with a PDF from the (scripted) native picker,
// its status, due date and notes changed, the PDF opened once indexed, and everything still there after a reload.
import assert from "node:assert/strict"
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs"
import { tmpdir } from "node:os"
import { basename, join } from "node:path"
import { fileURLToPath } from "node:url"
import { engineReady } from "./support/engine.mjs"
import { shellRendered, test } from "./support/harness.mjs"

const fixture = fileURLToPath(new URL("../../engine/tests/fixtures/three-pages.pdf", import.meta.url))

async function engineCall(engine, method, path, body) {
  await engineReady(engine)
  const headers = { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" }
  if (path.startsWith("/v1/fs/")) headers["X-WQ-Fs-Token"] = engine.fsToken
  const reply = await fetch(`${engine.baseUrl}${path}`, { method, headers, body: body && JSON.stringify(body) })
  assert.equal(reply.status, 200, `${method} ${path}`)
  return reply.json()
}

/// The shell's PDF store and picker, played in Node over a folder the engine trusts.
async function pdfHost(engine, home) {
  const root = join(home, "pdfs")
  mkdirSync(root)
  await engineCall(engine, "POST", "/v1/fs/authorize-store", { root })
  const picked = join(home, "Submission 12.pdf")
  copyFileSync(fixture, picked)
  return {
    library_pick_pdfs: () => [picked],
    library_store_pdf: ({ paperId, sourcePath }) => {
      const folder = join(root, paperId)
      mkdirSync(folder, { recursive: true })
      copyFileSync(sourcePath, join(folder, basename(sourcePath)))
      return { path: join(folder, basename(sourcePath)) }
    },
    library_read_pdf: ({ path }) => new Uint8Array(readFileSync(path)),
  }
}

test("a review created with a PDF takes a status, a due date and notes, and opens its PDF once indexed", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  const home = mkdtempSync(join(tmpdir(), "fenk-e2e-reviews-"))
  try {
    const { page, host, errors } = await openApp({ engine, commands: await pdfHost(engine, home) })
    await page.getByRole("heading", { name: "Fenk" }).waitFor()
    await page.keyboard.press("Control+4")
    await page.getByText("No reviews yet").waitFor({ timeout: 15000 })

    await page.getByRole("button", { name: "New review" }).click()
    const dialog = page.getByRole("dialog", { name: "New review" })
    const create = dialog.getByRole("button", { name: "Create" })
    await dialog.getByPlaceholder("Paper title or submission ID").fill("   ")
    assert.equal(await create.isDisabled(), true)
    await dialog.getByPlaceholder("Paper title or submission ID").fill("Sparse attention")
    await dialog.getByPlaceholder("ICML 2026").fill("NeurIPS 2027")
    await dialog.getByRole("button", { name: "Choose PDF" }).click()
    await dialog.getByText("Submission 12.pdf").waitFor()
    await create.click()
    await dialog.waitFor({ state: "detached" })

    // The new review opens, and its PDF is attached under the review's title.
    await page.getByRole("heading", { name: "Sparse attention" }).waitFor()
    const pdfCard = page.locator(".review-card--pdf")
    await pdfCard.getByText("Sparse attention").waitFor({ timeout: 15000 })
    await pdfCard.getByRole("button", { name: "Attach another PDF" }).waitFor()
    const [stored] = host.callsOf("library_store_pdf")
    assert.equal(basename(stored.sourcePath), "Submission 12.pdf")

    await page.getByRole("button", { name: "Review status: Todo" }).click()
    await page.getByRole("menuitemradio", { name: "Doing" }).click()
    await page.getByRole("button", { name: "Review status: Doing" }).waitFor()

    await page.locator(".review-card--due").getByRole("button", { name: "Set due date" }).click()
    const today = new Date()
    const calendar = page.getByRole("dialog", { name: "Pick a deadline" })
    await calendar.getByRole("button", { name: String(today.getDate()), exact: true }).click()
    // Shown as a date in the page's own words, not as the stored "YYYY-MM-DD".
    const todayText = await page.evaluate(() =>
      new Date().toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" }),
    )
    await page.locator(".review-card--due").getByText(todayText).waitFor()

    await page.getByLabel("Review notes").fill("Strong baseline; ablations missing.")
    await page.waitForFunction(
      async ({ baseUrl, token }) => {
        const reply = await fetch(`${baseUrl}/v1/reviews`, { headers: { Authorization: `Bearer ${token}` } })
        return (await reply.json()).reviews[0]?.notes === "Strong baseline; ablations missing."
      },
      { baseUrl: engine.baseUrl, token: engine.token },
      { timeout: 10000, polling: 200 },
    )

    // Another PDF from the picker is named after the review too.
    await pdfCard.getByRole("button", { name: "Attach another PDF" }).click()
    await page.waitForFunction(() => document.querySelectorAll(".review-paper").length === 2, null, {
      timeout: 15000,
    })
    assert.deepEqual(await pdfCard.locator(".review-paper__title").allTextContents(), [
      "Sparse attention",
      "Sparse attention",
    ])

    // "Open" works once indexing has given the paper its stored file.
    const [paper] = (await engineCall(engine, "GET", (await reviewPath(engine)) + "/papers")).papers
    for (let tries = 0; ; tries++) {
      const detail = await engineCall(engine, "GET", `/v1/references/${encodeURIComponent(paper.paper_id)}`)
      if (detail.files?.[0]?.path) break
      assert.ok(tries < 100, "the review's PDF was never indexed")
      await page.waitForTimeout(100)
    }
    await pdfCard.getByRole("button", { name: "Open" }).first().click()
    await page.getByTestId("pdf-page-1").waitFor({ timeout: 15000 })
    assert.deepEqual(host.callsOf("library_read_pdf"), [
      { path: join(home, "pdfs", paper.paper_id, "Submission 12.pdf") },
    ])

    // Back in Reviews, the timeline has it under "Now"; a reload keeps every change.
    await page.keyboard.press("Control+4")
    await page.getByRole("button", { name: "Back", exact: true }).click()
    const now = page.getByRole("region", { name: "Now" })
    await now.getByText("Sparse attention").waitFor()
    await now.getByText("NeurIPS 2027").waitFor()
    // In the table, the status pill acts without opening the review.
    await page.getByRole("radio", { name: "list" }).click()
    const row = page.getByRole("table", { name: "Reviews" }).getByRole("row").filter({ hasText: "Sparse attention" })
    await row.getByRole("button", { name: "Review status: Doing" }).click()
    // The pill shows the new status before the engine has it: the reload waits for the engine's answer.
    const written = page.waitForResponse(
      (reply) => reply.request().method() === "PATCH" && reply.request().postDataJSON()?.status === "done",
    )
    await page.getByRole("menuitemradio", { name: "Done" }).click()
    await row.getByRole("button", { name: "Review status: Done" }).waitFor()
    assert.equal(await page.getByRole("button", { name: "Back", exact: true }).count(), 0)
    await written
    await page.reload()
    await shellRendered(page)
    await page.keyboard.press("Control+4")
    await page
      .getByRole("region", { name: "Now" })
      .getByRole("button", { name: "Review status: Done", exact: true })
      .waitFor({
        timeout: 15000,
      })
    await page.getByRole("region", { name: "Now" }).getByText("Sparse attention").click()
    assert.equal(await page.getByLabel("Review notes").inputValue(), "Strong baseline; ablations missing.")

    // An overdue badge keeps inside the table's "Due" column, however long its count.
    const past = new Date(Date.now() - 13 * 86_400_000)
    const day = (n) => String(n).padStart(2, "0")
    const dueDate = `${past.getFullYear()}-${day(past.getMonth() + 1)}-${day(past.getDate())}`
    await engineCall(engine, "POST", "/v1/reviews", { title: "Late one", due_date: dueDate })
    await page.reload()
    await shellRendered(page)
    await page.keyboard.press("Control+4")
    await page.getByRole("radio", { name: "list" }).click()
    const late = page.getByRole("table", { name: "Reviews" }).getByRole("row").filter({ hasText: "Late one" })
    const badge = late.getByText("Overdue · 13d")
    await badge.waitFor({ timeout: 15000 })
    const [badgeBox, cellBox] = [await badge.boundingBox(), await late.getByRole("cell").last().boundingBox()]
    assert.ok(
      badgeBox.x + badgeBox.width <= cellBox.x + cellBox.width + 0.5,
      "the overdue badge runs out of its column",
    )

    // A review's PDF is no library paper.
    await page.keyboard.press("Control+2")
    await page.getByText("This library is empty.").waitFor({ timeout: 15000 })
    assert.deepEqual(errors, [])
  } finally {
    rmSync(home, { recursive: true, force: true })
  }
})

test("a failing list shows its error in the centre, and a failing create in the dialog, which keeps its content", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  await engineCall(engine, "POST", "/v1/reviews", { title: "Graph pooling", status: "todo" })
  const { page, errors } = await openApp({ engine })
  let failing = true
  await page.route(
    (url) => url.pathname === "/v1/reviews",
    (route) =>
      failing
        ? route.fulfill({ status: 500, contentType: "application/json", body: '{"detail": "database is locked"}' })
        : route.fallback(),
  )
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await page.keyboard.press("Control+4")
  const alert = page.locator(".reviews-centre").getByRole("alert")
  await alert.getByText("database is locked").waitFor({ timeout: 15000 })

  await page.getByRole("button", { name: "New review" }).click()
  const dialog = page.getByRole("dialog", { name: "New review" })
  await dialog.getByPlaceholder("Paper title or submission ID").fill("Sparse attention")
  await dialog.getByRole("button", { name: "Create" }).click()
  await dialog.getByRole("alert").getByText("database is locked").waitFor()
  assert.equal(await dialog.getByPlaceholder("Paper title or submission ID").inputValue(), "Sparse attention")

  failing = false
  await dialog.getByRole("button", { name: "Create" }).click()
  await dialog.waitFor({ state: "detached" })
  await page.getByRole("heading", { name: "Sparse attention" }).waitFor()
  await page.getByRole("button", { name: "Back", exact: true }).click()
  await alert.getByRole("button", { name: "Try again" }).click()
  await page.locator(".reviews-centre").getByText("Graph pooling").waitFor()
  await alert.waitFor({ state: "detached" })
  assert.deepEqual(errors, [])
})

async function reviewPath(engine) {
  const { reviews } = await engineCall(engine, "GET", "/v1/reviews")
  return `/v1/reviews/${encodeURIComponent(reviews[0].review_id)}`
}
