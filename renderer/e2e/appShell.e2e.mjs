import assert from "node:assert/strict"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

async function createManuscript(engine, title, root) {
  await engineReady(engine)
  const reply = await fetch(`${engine.baseUrl}/v1/manuscripts`, {
    method: "POST",
    headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ title, root, status: "drafting" }),
  })
  assert.equal(reply.status, 200)
}

// A manuscript is registered only once the page holds an engine client: wait until the rail shows one the
// engine had before the page opened (made by `withEarlier`).
async function connected(page) {
  await page
    .getByRole("navigation", { name: "Sections" })
    .getByRole("button", { name: "Earlier" })
    .waitFor({ timeout: 15000 })
}

async function withEarlier(engine) {
  await createManuscript(engine, "Earlier", null)
  return engine
}

test("first start shows the home screen; a section tab survives a reload", async ({ openApp, startEngine }) => {
  const engine = await startEngine()
  const { page, errors } = await openApp({ engine })
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await page.getByText("Pick up where you left off, or start something new.").waitFor()

  await page.getByRole("button", { name: "Library", exact: true }).first().click()
  await page.getByText("This library is empty.").waitFor()
  const saved = JSON.parse(await page.evaluate(() => localStorage.getItem("wq.session.tabs")))
  assert.deepEqual(saved, {
    tabs: [{ id: "section", kind: "section", title: "Home · Library", section: "references" }],
    activeId: "section",
  })

  await page.reload()
  await page.getByText("This library is empty.").waitFor()
  assert.equal(await page.getByRole("heading", { name: "Fenk" }).count(), 0)
  assert.equal(await page.getByRole("button", { name: "Library", exact: true }).getAttribute("aria-current"), "page")
  assert.deepEqual(errors, [])
})

test("the rail lists the manuscripts the engine holds and opens one in a workspace", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  await createManuscript(engine, "Thesis", "/home/ada/papers/thesis")
  await createManuscript(engine, "Grant proposal", null)
  const { page, errors } = await openApp({ engine })
  const rail = page.getByRole("navigation", { name: "Sections" })
  await rail.getByRole("button", { name: "Thesis" }).waitFor({ timeout: 15000 })
  assert.equal(await rail.getByRole("button", { name: "Grant proposal" }).count(), 1)
  await page.getByText("~/papers").waitFor() // the home screen's recent list shows the parent folder

  await rail.getByRole("button", { name: "Thesis" }).click()
  await showFiles(page)
  await page.getByRole("navigation", { name: "Project files" }).getByText("thesis", { exact: true }).waitFor()
  assert.equal(await rail.getByRole("button", { name: "Thesis" }).getAttribute("aria-current"), "true")
  assert.equal((await page.evaluate(() => JSON.parse(localStorage.getItem("wq.recentManuscripts")))).length, 1)

  // Removing it closes its workspace tab; with no tab left the home screen returns.
  await rail.getByRole("button", { name: "Thesis" }).click({ button: "right" })
  await page.getByRole("menu", { name: "Thesis" }).getByText("The folder on disk is kept.").waitFor()
  await page.getByRole("menuitem", { name: "Remove from Workspace" }).click()
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  assert.equal(await rail.getByRole("button", { name: "Thesis" }).count(), 0)
  assert.deepEqual(errors, [])
})

test("Ctrl+K opens the palette once, and Enter runs the entry under the cursor", async ({ openApp, startEngine }) => {
  const engine = await startEngine()
  const { page, errors } = await openApp({ engine })
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await page.keyboard.press("Control+k")
  const palette = page.getByRole("dialog", { name: "Command palette" })
  await palette.waitFor()
  assert.equal(await palette.count(), 1)
  assert.equal(await palette.getByRole("option").count(), 6)

  await page.keyboard.type("venu")
  assert.equal(await palette.getByRole("option").count(), 1)
  await page.keyboard.press("Enter")
  await palette.waitFor({ state: "detached" })
  await page.getByRole("searchbox", { name: "Search venues" }).waitFor()

  await page.keyboard.press("Control+k")
  await palette.waitFor()
  await page.keyboard.press("Control+k") // the second press closes it
  await palette.waitFor({ state: "detached" })
  assert.deepEqual(errors, [])
})

test("a menu command from the host switches section and zooms the page", async ({ openApp, startEngine }) => {
  const engine = await startEngine()
  const { page, host, errors } = await openApp({ engine })
  await page.getByRole("heading", { name: "Fenk" }).waitFor()
  await host.emit("menu:command", "nav-reviews")
  await page.getByText("No reviews yet").waitFor()
  assert.equal(await page.getByRole("button", { name: "Reviews", exact: true }).getAttribute("aria-current"), "page")

  await host.emit("menu:command", "setup-checklist")
  await host.emit("menu:command", "zoom-in")
  await host.emit("menu:command", "zoom-in")
  assert.equal(await page.evaluate(() => document.documentElement.style.zoom), "1.2")
  await host.emit("menu:command", "zoom-reset")
  assert.equal(await page.evaluate(() => document.documentElement.style.zoom), "")

  await host.emit("menu:command", "shortcuts")
  const dialog = page.getByRole("dialog", { name: "Keyboard shortcuts" })
  await dialog.getByText("Go to Reviews").waitFor()
  assert.equal(await dialog.getByText("Plus: Ctrl+S saves the active file in the Workspace.").count(), 1)
  await page.keyboard.press("Escape")
  await dialog.waitFor({ state: "detached" })
  assert.deepEqual(errors, [])
})

test("New manuscript from the menu creates the folder, registers it and opens its workspace; a failure shows a toast", async ({
  openApp,
  startEngine,
}) => {
  const engine = await withEarlier(await startEngine())
  let refuse = false
  const { page, host, errors } = await openApp({
    engine,
    commands: {
      project_default_base_dir: () => "/home/ada/Fenk",
      project_create: ({ name, baseDir }) => {
        if (refuse) throw "disk full"
        return { root: `${baseDir}/${name}`, name }
      },
    },
  })
  await connected(page)
  await host.emit("menu:command", "new-manuscript")
  const dialog = page.getByRole("dialog", { name: "New manuscript" })
  await dialog.getByText("/home/ada/Fenk").waitFor()
  await dialog.getByRole("button", { name: "Create" }).click()
  await dialog.getByText("Enter a name to create the manuscript.").waitFor()
  await page.keyboard.type("Thesis")
  await dialog.getByText("Creates /home/ada/Fenk/Thesis").waitFor()
  await page.keyboard.press("Enter")
  await dialog.waitFor({ state: "detached" })
  await showFiles(page)
  await page.getByRole("navigation", { name: "Project files" }).getByText("Thesis", { exact: true }).waitFor()
  assert.deepEqual(host.callsOf("project_create"), [{ name: "Thesis", baseDir: "/home/ada/Fenk" }])
  const rail = page.getByRole("navigation", { name: "Sections" })
  await rail.getByRole("button", { name: "Thesis" }).waitFor()
  assert.equal(await rail.getByRole("button", { name: "Thesis" }).getAttribute("aria-current"), "true")

  refuse = true
  await host.emit("menu:command", "new-manuscript")
  await dialog.getByText("/home/ada/Fenk").waitFor() // Typing before the dialog holds the focus would be lost.
  await page.keyboard.type("Second")
  await page.keyboard.press("Enter")
  await page.getByRole("button", { name: "Couldn't create the manuscript — disk full" }).waitFor()
  assert.deepEqual(errors, [])
})

test("a refused registration reports only for a new manuscript; both folders still open", async ({
  openApp,
  startEngine,
}) => {
  const engine = await withEarlier(await startEngine())
  const { page, host, errors } = await openApp({
    engine,
    commands: {
      project_default_base_dir: () => "/home/ada/Fenk",
      project_create: ({ name, baseDir }) => ({ root: `${baseDir}/${name}`, name }),
      project_open: () => ({ root: "/home/ada/Other", name: "Other" }),
    },
  })
  await page.route(`${engine.baseUrl}/v1/manuscripts`, (route) =>
    route.request().method() === "POST"
      ? route.fulfill({
          status: 500,
          headers: { "Content-Type": "application/json", "Access-Control-Allow-Origin": new URL(page.url()).origin },
          body: JSON.stringify({ detail: "database is locked" }),
        })
      : route.continue(),
  )
  await connected(page)

  // Opening an existing folder registers it too; its refusal stays silent.
  const opened = page.waitForResponse(
    (reply) => reply.request().method() === "POST" && reply.url().endsWith("/v1/manuscripts"),
  )
  await host.emit("menu:command", "open-manuscript")
  await showFiles(page)
  await page.getByRole("navigation", { name: "Project files" }).getByText("Other", { exact: true }).waitFor()
  await opened

  await host.emit("menu:command", "new-manuscript")
  await page.getByRole("dialog", { name: "New manuscript" }).getByText("/home/ada/Fenk").waitFor()
  await page.keyboard.type("Thesis")
  await page.keyboard.press("Enter")
  await page.getByRole("button", { name: "Couldn't create the manuscript — database is locked" }).waitFor()
  await showFiles(page)
  await page.getByRole("navigation", { name: "Project files" }).getByText("Thesis", { exact: true }).waitFor()
  assert.equal(await page.locator(".notices__item").count(), 1)
  assert.deepEqual(errors, [])
})

test("at 150 % zoom a rail manuscript's menu opens at the pointer and a tooltip stays by its card", async ({
  openApp,
  startEngine,
}) => {
  const engine = await startEngine()
  await createManuscript(engine, "Thesis", "/home/ada/papers/thesis")
  const { page, errors } = await openApp({ engine, contextOptions: { viewport: { width: 900, height: 600 } } })
  await page.evaluate(() => localStorage.setItem("fenk.zoom", "150"))
  await page.reload()
  const rail = page.getByRole("navigation", { name: "Sections" })
  const item = rail.getByRole("button", { name: "Thesis" })
  await item.waitFor({ timeout: 15000 })

  const itemBox = await item.boundingBox()
  const pointer = { x: Math.round(itemBox.x + itemBox.width / 2), y: Math.round(itemBox.y + itemBox.height / 2) }
  await page.mouse.click(pointer.x, pointer.y, { button: "right" })
  const menu = await page.getByRole("menu", { name: "Thesis" }).boundingBox()
  assert.ok(Math.abs(menu.x - pointer.x) <= 1 && Math.abs(menu.y - pointer.y) <= 1, JSON.stringify({ menu, pointer }))
  await page.keyboard.press("Escape")

  // The card at the window's right edge: its tooltip is centred above it and inside the window.
  const card = page.getByRole("button", { name: "Open Library" })
  await card.hover()
  const tooltip = page.getByRole("tooltip", { name: "Open Library" })
  await page.locator(".kit-tooltip--shown").waitFor()
  const [cardBox, tipBox] = [await card.boundingBox(), await tooltip.boundingBox()]
  assert.ok(tipBox.x >= 0 && tipBox.x + tipBox.width <= 900, JSON.stringify(tipBox))
  assert.ok(
    Math.abs(tipBox.x + tipBox.width / 2 - (cardBox.x + cardBox.width / 2)) <= 1,
    JSON.stringify({ tipBox, cardBox }),
  )
  assert.ok(tipBox.y + tipBox.height <= cardBox.y, JSON.stringify({ tipBox, cardBox }))
  assert.deepEqual(errors, [])
})

// The workspace opens on its outline; the project's name heads the files view.
const showFiles = (page) =>
  page.getByRole("navigation", { name: "Sidebar views" }).getByRole("button", { name: "Files" }).click()
