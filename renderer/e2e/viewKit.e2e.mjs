import assert from "node:assert/strict"
import { test } from "./support/harness.mjs"

const GALLERY = "/core/kit-gallery/gallery.html"

async function openGallery(openApp, viewport = { width: 1280, height: 800 }) {
  const opened = await openApp({ path: GALLERY, contextOptions: { viewport } })
  await opened.page.getByRole("radiogroup", { name: "Theme" }).waitFor()
  return opened
}

const focusedName = (page) =>
  page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent?.trim())

test("a modal keeps Tab inside, closes on Escape and gives focus back", async ({ openApp }) => {
  const { page, errors } = await openGallery(openApp)
  const opener = page.getByRole("button", { name: "Delete paper…" })
  await opener.focus()
  await page.keyboard.press("Enter")
  const dialog = page.getByRole("dialog", { name: "Delete this paper?" })
  await dialog.waitFor()
  assert.equal(await focusedName(page), "Delete", "the confirm button takes the focus")
  await page.keyboard.press("Tab")
  assert.equal(await focusedName(page), "Cancel", "Tab on the last control wraps to the first")
  await page.keyboard.press("Shift+Tab")
  assert.equal(await focusedName(page), "Delete", "Shift+Tab on the first control wraps to the last")
  await page.keyboard.press("Escape")
  await dialog.waitFor({ state: "detached" })
  assert.equal(await focusedName(page), "Delete paper…")
  await page.getByText("Kept").waitFor()
  assert.deepEqual(errors, [])
})

test("a press on the backdrop closes a dismissible modal and answers no", async ({ openApp }) => {
  const { page } = await openGallery(openApp)
  await page.getByRole("button", { name: "Delete paper…" }).click()
  const dialog = page.getByRole("dialog", { name: "Delete this paper?" })
  await dialog.waitFor()
  await page.mouse.click(8, 400) // inside the backdrop, outside the dialog
  await dialog.waitFor({ state: "detached" })
  await page.getByText("Kept").waitFor()
})

test("a non-dismissible modal ignores Escape and the backdrop", async ({ openApp }) => {
  const { page } = await openGallery(openApp)
  await page.getByRole("button", { name: "Blocking dialog" }).click()
  const dialog = page.getByRole("dialog", { name: "Restoring version" })
  await dialog.waitFor()
  await page.keyboard.press("Escape")
  await page.mouse.click(8, 400)
  assert.equal(await dialog.count(), 1)
  assert.equal(await dialog.getByRole("button", { name: "Close" }).count(), 0)
  await page.keyboard.press("Tab") // the only control keeps the focus
  assert.equal(await focusedName(page), "Done")
  await page.keyboard.press("Enter")
  await dialog.waitFor({ state: "detached" })
})

test("dragging the right panel stops where the centre keeps 280 px", async ({ openApp }) => {
  // 900 px wide: left panel 240 (plus its border) leaves 900 - 240 - 280 = 380 for the right one.
  const { page } = await openGallery(openApp, { width: 900, height: 700 })
  await page.locator(".kit-rail--right").getByRole("button", { name: "Expand" }).click()
  const handle = page.locator(".kit-side-panel--right .kit-resize-handle")
  const box = await handle.boundingBox()
  await page.mouse.move(box.x + 4, box.y + 200)
  await page.mouse.down()
  await page.mouse.move(100, box.y + 200, { steps: 5 })
  await page.mouse.up()
  const widths = await page.evaluate(() => ({
    right: document.querySelector(".kit-side-panel--right").getBoundingClientRect().width,
    left: document.querySelector(".kit-side-panel--left").getBoundingClientRect().width,
    cursor: document.body.style.cursor,
  }))
  assert.equal(widths.right, 900 - widths.left - 280)
  assert.equal(widths.cursor, "")
})

test("each resize handle is a 9 px strip over its panel's inner edge, 4 px of it outside", async ({ openApp }) => {
  const { page } = await openGallery(openApp)
  await page.locator(".kit-rail--right").getByRole("button", { name: "Expand" }).click()
  const strips = await page.evaluate(() =>
    ["left", "right"].map((side) => {
      const panel = document.querySelector(`.kit-side-panel--${side}`).getBoundingClientRect()
      const handle = document.querySelector(`.kit-side-panel--${side} .kit-resize-handle`).getBoundingClientRect()
      const outside = side === "left" ? handle.right - panel.right : panel.left - handle.left
      return { side, width: handle.width, outside }
    }),
  )
  assert.deepEqual(strips, [
    { side: "left", width: 9, outside: 4 },
    { side: "right", width: 9, outside: 4 },
  ])
})

test("a modal dims the window with black at 30 % in every theme", async ({ openApp }) => {
  const { page } = await openGallery(openApp)
  for (const theme of ["Light", "Dark", "Black"]) {
    await page.getByRole("radio", { name: theme }).click()
    await page.getByRole("button", { name: "Delete paper…" }).click()
    const backdrop = page.locator(".kit-modal__backdrop")
    await backdrop.waitFor()
    const colour = await backdrop.evaluate((element) => getComputedStyle(element).backgroundColor)
    assert.equal(colour, "rgba(0, 0, 0, 0.3)", theme)
    await page.keyboard.press("Escape")
    await backdrop.waitFor({ state: "detached" })
  }
})

test("mod+b toggles the left panel, also from a text field, and the rail opens it again", async ({ openApp }) => {
  const { page } = await openGallery(openApp)
  await page.getByRole("searchbox", { name: "Search papers" }).focus()
  await page.keyboard.press("Control+b")
  await page.locator(".kit-rail--left").waitFor()
  await page.locator(".kit-rail--left").getByRole("button", { name: "Expand" }).click()
  await page.locator(".kit-side-panel--left").waitFor()
})

test("an icon-only button takes its tooltip's label as its name and shows it on hover", async ({ openApp }) => {
  const { page } = await openGallery(openApp)
  const inbox = page.getByRole("button", { name: "Inbox" })
  await inbox.hover()
  const tooltip = page.getByRole("tooltip")
  await tooltip.waitFor()
  assert.equal(await tooltip.textContent(), "Inbox")
  const [button, tip] = await Promise.all([inbox.boundingBox(), tooltip.boundingBox()])
  assert.ok(tip.y >= button.y + button.height, "asked for the bottom side, it sits below the button")
})
