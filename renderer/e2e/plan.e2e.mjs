import assert from "node:assert/strict"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

async function engineCall(engine, method, path, body) {
  await engineReady(engine)
  const reply = await fetch(`${engine.baseUrl}${path}`, {
    method,
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: body ? JSON.stringify(body) : undefined,
  })
  assert.equal(reply.status, 200, `${method} ${path}`)
  return reply.json()
}

test("the Plan changes a manuscript's status and deadline, filters by status and removes after confirming", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  await engineCall(engine, "POST", "/v1/manuscripts", { title: "Thesis", root: null, status: "drafting" })
  const grant = await engineCall(engine, "POST", "/v1/manuscripts", {
    title: "Grant",
    root: null,
    status: "drafting",
  })
  await engineCall(engine, "PATCH", `/v1/manuscripts/${grant.manuscript_id}`, { deadline: "TBA 2026" })
  const { page, errors } = await openApp({ engine })
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  const list = page.getByRole("table", { name: "Deadlines" })
  await list.getByRole("row").filter({ hasText: "Thesis" }).waitFor({ timeout: 15000 })
  // An unparsable deadline is no deadline: no "D-NaN" anywhere.
  assert.equal(await page.getByText("NaN").count(), 0)

  // Status through the pill's menu, then the scope chips follow it.
  const thesis = list.getByRole("row").filter({ hasText: "Thesis" })
  await thesis.getByRole("button", { name: "Status: Drafting" }).click()
  await page.getByRole("menuitemradio", { name: "Submitted" }).click()
  await thesis.getByRole("button", { name: "Status: Submitted" }).waitFor()
  await page.getByRole("button", { name: /^Submitted\s*1$/ }).click()
  await list.getByRole("row").filter({ hasText: "Grant" }).waitFor({ state: "detached" })
  await page.getByRole("button", { name: /^Under review\s*0$/ }).click()
  await page.getByText("Nothing in this filter.").waitFor()
  await page.getByRole("button", { name: /^All\s*2$/ }).click()

  // A deadline picked in the calendar is stored as the local day and shown as a day count.
  await thesis.getByRole("button", { name: "Set deadline" }).click()
  const calendar = page.getByRole("dialog", { name: "Pick a deadline" })
  // The month selector holds its longest name whole: no "Decemb".
  const month = calendar.getByRole("combobox", { name: "Month" })
  const [shown, needed] = await month.evaluate((select) => {
    const whole = select.cloneNode(true)
    whole.style.cssText = "position: absolute; flex: none; width: auto; min-width: 0"
    select.parentElement.append(whole)
    const widths = [select.getBoundingClientRect().width, whole.getBoundingClientRect().width]
    whole.remove()
    return widths
  })
  assert.ok(shown >= needed - 0.5, `the month selector is ${shown} px wide, its names need ${needed} px`)
  const today = new Date()
  await calendar.getByRole("button", { name: String(today.getDate()), exact: true }).click()
  await thesis.getByText("Due today").waitFor()
  // Both changes reached the engine: a reloaded page shows them.
  await page.reload()
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  await thesis.getByText("Due today").waitFor({ timeout: 15000 })
  await thesis.getByRole("button", { name: "Status: Submitted" }).waitFor()

  // Removal asks first; cancelling keeps it.
  const sidebarRow = page.locator(".kit-side-row", { hasText: "Thesis" })
  await sidebarRow.hover()
  await sidebarRow.getByLabel("Remove from Plan").click()
  await page
    .getByRole("dialog", { name: "Remove this manuscript from the Plan?" })
    .getByText("The folder on disk is not deleted.")
    .waitFor()
  await page.getByRole("button", { name: "Cancel" }).click()
  assert.equal(await thesis.count(), 1)
  await sidebarRow.hover()
  await sidebarRow.getByLabel("Remove from Plan").click()
  await page.getByRole("button", { name: "Remove", exact: true }).click()
  await thesis.waitFor({ state: "detached" })
  await page.reload()
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  await list.getByRole("row").filter({ hasText: "Grant" }).waitFor({ timeout: 15000 })
  assert.equal(await thesis.count(), 0)
  assert.deepEqual(errors, [])
})

test("the Plan's heat map sizes its columns from its area, scrolls with its own bar and marks today", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  await engineCall(engine, "POST", "/v1/manuscripts", { title: "Thesis", root: null, status: "drafting" })
  const { page, errors } = await openApp({ engine, contextOptions: { viewport: { width: 1400, height: 900 } } })
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  await page.locator(".heatmap__area").waitFor({ timeout: 15000 })

  // Gives the cell area the width asked for, whatever the panels around the heat map take.
  const setArea = (width) =>
    page.evaluate((width) => {
      const root = document.querySelector(".heatmap")
      const area = document.querySelector(".heatmap__area")
      root.style.flex = "none"
      root.style.width = `${root.getBoundingClientRect().width + width - area.clientWidth}px`
    }, width)
  const columnIs = (width) =>
    page.waitForFunction((width) => {
      const cells = document.querySelectorAll(".heatmap__cell")
      return cells[7].getBoundingClientRect().left - cells[0].getBoundingClientRect().left === width
    }, width)
  const layout = () =>
    page.evaluate(() => {
      const area = document.querySelector(".heatmap__area").getBoundingClientRect()
      const today = document.querySelector(".heatmap__square--today").getBoundingClientRect()
      const labels = [...document.querySelectorAll(".heatmap__labels span")]
      return {
        square: document.querySelector(".heatmap__square").getBoundingClientRect().width,
        todayShown: today.left >= area.left && today.right <= area.right,
        months: new Set(labels.map((label) => label.textContent).filter(Boolean)).size,
        lastLabelInside: labels.at(-1).getBoundingClientRect().right <= area.right + 0.5,
      }
    })
  const scrollBar = page.getByRole("scrollbar", { name: "Scroll the heatmap timeline" })
  const offset = async () => Number(await scrollBar.getAttribute("aria-valuenow"))
  const todayText = await page.evaluate(() =>
    new Date().toLocaleDateString(undefined, { month: "short", day: "numeric" }),
  )

  // 560 px hold 53 columns of 10 px with today's badge right of today: no scroll bar, all twelve months named
  // (53 weeks hold every month's start), the badge.
  await setArea(560)
  await columnIs(10)
  let shown = await layout()
  assert.equal(shown.square, 7)
  assert.equal(shown.months, 12)
  // Each cell's text is its accessible name; the hover card shows it to the eye, with no native tooltip over it.
  const todayCell = page.locator(".heatmap__cell", { has: page.locator(".heatmap__square--today") })
  assert.equal(await todayCell.getAttribute("title"), null)
  assert.match(await todayCell.locator('[role="img"]').getAttribute("aria-label"), / · Today\. No recorded activity$/)
  assert.equal(await scrollBar.count(), 0)
  await page.locator(".heatmap").getByText(todayText, { exact: true }).waitFor()

  // 150 px overflow: the columns keep their least, 9 px, and the bar appears with the view at its right end, where
  // today is with its badge; the grid's end keeps the badge's room.
  await setArea(150)
  await columnIs(9)
  await scrollBar.waitFor()
  const max = Number(await scrollBar.getAttribute("aria-valuemax"))
  assert.ok(max >= 477 - 150, `the grid scrolls ${max} px`)
  assert.equal(await offset(), max)
  assert.equal((await layout()).todayShown, true)
  await page.waitForFunction(() => {
    const today = document.querySelector(".heatmap__square--today")?.parentElement?.getBoundingClientRect()
    const badge = document.querySelector(".heatmap__today")?.getBoundingClientRect()
    const heatmap = document.querySelector(".heatmap").getBoundingClientRect()
    return today && badge && badge.left >= today.right && badge.right <= heatmap.right
  })
  // Scrolled to the start, a resize that still overflows stays there; growing lowers the offset to the new end.
  await scrollBar.focus()
  await page.keyboard.press("Home")
  assert.equal(await offset(), 0)
  await setArea(160)
  await page.waitForFunction(
    (to) => document.querySelector('[role="scrollbar"]')?.getAttribute("aria-valuemax") === String(to),
    max - 10,
  )
  assert.equal(await offset(), 0)
  await page.keyboard.press("End")
  assert.equal(await offset(), max - 10)
  await setArea(200)
  await page.waitForFunction(
    (to) => document.querySelector('[role="scrollbar"]')?.getAttribute("aria-valuenow") === String(to),
    max - 50,
  )
  // A sideways wheel scrolls the grid.
  await page.locator(".heatmap__area").hover()
  await page.mouse.wheel(-8, 0)
  await page.waitForFunction(
    (to) => document.querySelector('[role="scrollbar"]')?.getAttribute("aria-valuenow") === String(to),
    max - 58,
  )

  // The months fit their 540 px: no scroll bar, the last label whole.
  await page.evaluate(() => {
    const root = document.querySelector(".heatmap")
    root.style.width = ""
    root.style.flex = ""
  })
  // With room to its right, today's badge sits just right of today's column.
  await page.waitForFunction(() => {
    const today = document.querySelector(".heatmap__square--today")?.parentElement?.getBoundingClientRect()
    const badge = document.querySelector(".heatmap__today")?.getBoundingClientRect()
    return today && badge && Math.abs(badge.left - (today.right + 4)) < 1
  })
  await page.getByRole("button", { name: "Monthly" }).click()
  await page.waitForFunction(() => document.querySelectorAll(".heatmap__cell").length === 18)
  assert.equal(await scrollBar.count(), 0)
  assert.equal((await layout()).lastLabelInside, true)
  assert.deepEqual(errors, [])
})

test("the Plan keeps its manuscripts' titles readable at 1024 px with the assistant open and at every page zoom", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  const thesis = await engineCall(engine, "POST", "/v1/manuscripts", {
    title: "Sparse attention",
    root: null,
    status: "drafting",
  })
  await engineCall(engine, "PATCH", `/v1/manuscripts/${thesis.manuscript_id}`, {
    venue_id: "icml",
    venue_name: "International Conference on Machine Learning (ICML)",
    deadline: "2030-01-31",
    deadline_source: "manual",
  })
  const { page, errors } = await openApp({ engine, contextOptions: { viewport: { width: 1024, height: 700 } } })
  await page.getByRole("button", { name: "Plan", exact: true }).first().click()
  const list = page.getByRole("table", { name: "Deadlines" })
  await list.getByRole("row").filter({ hasText: "Sparse attention" }).waitFor({ timeout: 15000 })
  await page.getByRole("button", { name: "Open Fenk AI" }).first().click()
  await page.getByRole("button", { name: "Hide Fenk AI" }).first().waitFor()

  // The title's own text fits beside the other columns, which shrink or give way; the header's words do not run
  // into each other; the heat map and the scope chips keep room to be used.
  const measure = () =>
    page.evaluate(() => {
      const title = document.querySelector(".deadline-list__title")
      const headers = [...document.querySelectorAll('[aria-label="Deadlines"] [role="columnheader"]')].filter(
        (header) => header.getBoundingClientRect().width > 0,
      )
      const overlapping = headers.some((header, i) => {
        const next = headers[i + 1]
        return (
          header.scrollWidth > header.clientWidth + 1 ||
          (next && header.getBoundingClientRect().right > next.getBoundingClientRect().left)
        )
      })
      return {
        title: title.clientWidth / title.scrollWidth,
        overlapping,
        heatmap: document.querySelector(".heatmap__area").getBoundingClientRect().width,
        chips: document.querySelector(".plan-centre__scope button").getBoundingClientRect().width,
      }
    })
  for (const zoom of [1, 1.4, 1.5, 2]) {
    await page.evaluate((zoom) => {
      document.documentElement.style.zoom = zoom === 1 ? "" : String(zoom)
    }, zoom)
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))))
    const shown = await measure()
    assert.ok(shown.title >= 0.999, `at ${zoom * 100} %, the title shows ${Math.round(shown.title * 100)} % of itself`)
    assert.equal(shown.overlapping, false, `at ${zoom * 100} %, the column headers run into each other`)
    assert.ok(shown.heatmap > 40, `at ${zoom * 100} %, the heat map is ${shown.heatmap} px wide`)
    assert.ok(shown.chips > 20, `at ${zoom * 100} %, the scope chips are ${shown.chips} px wide`)
  }

  // At 150 % the overlays keep to their anchors: today's badge beside today's cell, the hover card over the cell.
  await page.evaluate(() => {
    document.documentElement.style.zoom = "1.5"
  })
  const todayCell = page.locator(".heatmap__cell", { has: page.locator(".heatmap__square--today") })
  await todayCell.scrollIntoViewIfNeeded()
  const cell = await todayCell.boundingBox()
  const badge = await page.locator(".heatmap__today").boundingBox()
  const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 })
  const besideToday = badge.x - (cell.x + cell.width)
  assert.ok(besideToday >= 0 && besideToday < 10, `today's badge is ${besideToday} px right of today's cell`)
  assert.ok(Math.abs(centre(badge).y - centre(cell).y) < 3, "today's badge is not level with today's cell")
  await page.mouse.move(centre(cell).x, centre(cell).y)
  const card = await page.locator(".heatmap-card").boundingBox()
  assert.ok(
    Math.abs(centre(card).x - centre(cell).x) < 3 || card.x + card.width >= 1024 - 140 * 1.5,
    "the hover card is not over its cell",
  )
  assert.ok(card.y + card.height <= cell.y || card.y >= cell.y + cell.height, "the hover card covers its cell")
  assert.ok(
    Math.min(Math.abs(card.y + card.height - cell.y), Math.abs(card.y - cell.y - cell.height)) < 15,
    "the hover card is far from its cell",
  )
  assert.deepEqual(errors, [])
})
