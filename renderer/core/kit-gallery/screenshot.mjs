// Renders the kit page in each theme in headless Chromium and writes PNGs under /tmp (or the folder given).
// Run from renderer/: node core/kit-gallery/screenshot.mjs [out-dir]
import { mkdirSync } from "node:fs"
import { fileURLToPath } from "node:url"
import { createServer } from "vite"
import { chromium } from "playwright-core"

const rendererRoot = fileURLToPath(new URL("../..", import.meta.url))
const outDir = process.argv[2] ?? "/tmp/fenk-kit-gallery"
mkdirSync(outDir, { recursive: true })

const server = await createServer({
  root: rendererRoot,
  logLevel: "error",
  server: { port: 0, strictPort: false, host: "127.0.0.1" },
})
await server.listen()
const url = `${server.resolvedUrls.local[0]}core/kit-gallery/gallery.html`
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
  ],
})

try {
  for (const theme of ["light", "dark", "black"]) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, deviceScaleFactor: 1 })
    await context.addInitScript((chosen) => {
      localStorage.setItem("fenk.theme", chosen)
      localStorage.setItem("fenk:ai-panel-open", "1")
    }, theme)
    const page = await context.newPage()
    page.on("pageerror", (error) => console.error(`[${theme}] page error: ${error.message}`))
    await page.goto(url)
    await page.getByRole("radiogroup", { name: "Theme" }).waitFor()
    await page.getByRole("button", { name: "Bold" }).hover()
    await page.getByRole("tooltip").waitFor()
    await page.screenshot({ path: `${outDir}/${theme}.png` })
    await page.mouse.move(0, 0)
    await page.locator(".kit-scroll").evaluate((element) => element.scrollTo(0, element.scrollHeight))
    await page.screenshot({ path: `${outDir}/${theme}-bottom.png` })
    await page.getByRole("button", { name: "Delete paper…" }).click()
    await page.getByRole("dialog").waitFor()
    await page.waitForTimeout(250) // let the dialog's entrance finish
    await page.screenshot({ path: `${outDir}/${theme}-confirm.png` })
    await page.keyboard.press("Escape")
    await page.getByRole("button", { name: "Keyboard shortcuts" }).focus()
    await page.keyboard.press("Enter")
    await page.getByRole("dialog", { name: "Keyboard shortcuts" }).waitFor()
    await page.keyboard.press("Tab") // shows the focus ring on the close button
    await page.keyboard.press("Control+b") // and the left panel folded into its rail
    await page.waitForTimeout(250)
    await page.screenshot({ path: `${outDir}/${theme}-dialog.png` })
    await context.close()
    console.log(`${theme}: ${outDir}/${theme}{,-bottom,-confirm,-dialog}.png`)
  }
} finally {
  await browser.close()
  await server.close()
}
