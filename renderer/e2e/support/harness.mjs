// Browser tests register here; run.mjs runs them one after another, each with its own browser context.
import { installSubstituteHost } from "./substituteHost.mjs"
import { startEngine } from "./engine.mjs"

export const registered = []

/// Registers a browser test: `run` receives the test context (see createTestContext).
export function test(name, run, { timeoutMs = 30000 } = {}) {
  registered.push({ name, run, timeoutMs })
}

/// The app's keys are listened for once the shell has rendered, which can come after the load event (of the
/// first load or of a reload) on a busy machine: a key pressed before then would be lost.
export function shellRendered(page) {
  return page.getByRole("tablist", { name: "Open tabs" }).waitFor({ state: "attached" })
}

/// What a test gets: the served app, and helpers whose resources end with the test.
export function createTestContext({ browser, origin }) {
  const cleanups = []
  const context = {
    origin,
    /// A fresh page with the substitute host installed, opened on the app (or on `path`).
    async openApp({ path = "/", contextOptions = {}, ...hostOptions } = {}) {
      const browserContext = await browser.newContext(contextOptions)
      cleanups.push(() => browserContext.close())
      const page = await browserContext.newPage()
      const errors = []
      page.on("pageerror", (error) => errors.push(error))
      const host = await installSubstituteHost(page, hostOptions)
      await page.goto(origin + path)
      if (path === "/") await shellRendered(page)
      return { page, host, errors }
    },
    /// The real fenk-engine on loopback, accepting requests from the test page's origin.
    async startEngine(options = {}) {
      const engine = await startEngine({ allowedOrigins: [origin], ...options })
      cleanups.push(() => engine.stop())
      return engine
    },
  }
  const dispose = async () => {
    for (const cleanup of cleanups.reverse()) await cleanup().catch(() => {})
  }
  return { context, dispose }
}
