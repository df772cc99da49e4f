// Runs every *.e2e.mjs file beside this one in headless Chromium against the already built renderer.
// Builds nothing. Usage: node e2e/run.mjs [filter of test or file names]. Prints "N passed, N failed" last.
import { existsSync, statSync } from "node:fs"
import { readdir } from "node:fs/promises"
import { dirname, join, resolve } from "node:path"
import { fileURLToPath, pathToFileURL } from "node:url"
import { chromium } from "playwright-core"
import { createTestContext, registered } from "./support/harness.mjs"
import { startStaticServer } from "./support/staticServer.mjs"

const here = dirname(fileURLToPath(import.meta.url))
const repo = resolve(here, "../..")

// The project's build puts the renderer in build/out/renderer, a hand-run `vite build` in out/renderer:
// take whichever was built last. The kit's gallery page is built beside it (`vite build --mode gallery`).
function builtLast(name, page, override) {
  if (override) return resolve(override)
  const built = [join(repo, "build/out", name), join(repo, "out", name)].filter((dir) => existsSync(join(dir, page)))
  built.sort((a, b) => statSync(join(b, page)).mtimeMs - statSync(join(a, page)).mtimeMs)
  return built[0]
}

function withTimeout(promise, ms, name) {
  let timer
  const limit = new Promise(
    (_, reject) => (timer = setTimeout(() => reject(new Error(`${name}: timed out after ${ms} ms`)), ms)),
  )
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer))
}

async function main() {
  const filter = process.argv[2] ?? ""
  const dist = builtLast("renderer", "index.html", process.env.FENK_RENDERER_DIST)
  const gallery = builtLast("renderer-gallery", "core/kit-gallery/gallery.html", process.env.FENK_RENDERER_GALLERY_DIST)
  if (!dist) {
    console.error("no built renderer: run the build (or `npx vite build` in renderer/) first")
    return { passed: 0, failed: 1 }
  }
  const files = (await readdir(here)).filter((file) => file.endsWith(".e2e.mjs")).sort()
  // A test runs when the filter is in its name or in the name of the file that registered it.
  const fileOf = new Map()
  for (const file of files) {
    const before = registered.length
    await import(pathToFileURL(join(here, file)).href)
    for (const t of registered.slice(before)) fileOf.set(t, file)
  }
  const tests = registered.filter((t) => t.name.includes(filter) || fileOf.get(t).includes(filter))

  const server = await startStaticServer(dist, gallery ? [gallery] : [])
  const browser = await chromium.launch({
    executablePath: process.env.FENK_CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      // WebGL (the citation network) through the software renderer, as no GPU is assumed.
      "--use-gl=angle",
      "--use-angle=swiftshader",
      "--enable-unsafe-swiftshader",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  })
  let passed = 0
  let failed = 0
  try {
    for (const t of tests) {
      const started = Date.now()
      const { context, dispose } = createTestContext({ browser, origin: server.origin })
      try {
        await withTimeout(t.run(context), t.timeoutMs, t.name)
        passed++
        console.log(`  ✓ ${t.name} (${Date.now() - started} ms)`)
      } catch (error) {
        failed++
        console.log(
          `  ✗ ${t.name}\n    ${String(error?.stack ?? error)
            .split("\n")
            .join("\n    ")}`,
        )
      } finally {
        await dispose()
      }
    }
  } finally {
    await browser.close()
    await server.close()
  }
  return { passed, failed }
}

const { passed, failed } = await main().catch((error) => {
  console.error(error)
  return { passed: 0, failed: 1 }
})
console.log(`${passed} passed, ${failed} failed`)
process.exit(failed === 0 ? 0 : 1)
