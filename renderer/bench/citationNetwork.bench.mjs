// The citation network while panning, in headless Chromium (WebGL through SwiftShader unless FENK_BENCH_GPU=1):
// frames per second and the page's script time per frame, first while its layout still settles, then once it
// rests. A benchmark that prints its figures, never a pass or fail.
// Usage (from renderer/, after `npx vite build --mode gallery`): node bench/citationNetwork.bench.mjs [nodes] [edges]
import { existsSync, statSync } from "node:fs"
import { dirname, join, resolve } from "node:path"
import { fileURLToPath } from "node:url"
import { chromium } from "playwright-core"
import { startStaticServer } from "../e2e/support/staticServer.mjs"

const here = dirname(fileURLToPath(import.meta.url))
const repo = resolve(here, "../..")
const nodes = Number(process.argv[2] ?? 2000)
const edges = Number(process.argv[3] ?? 5000)
const PAN_SECONDS = 6

// The project's build and a hand-run `vite build --mode gallery` put the page in different places: the newer counts.
const LAB = "library/network/lab/network-lab.html"
const dist = [join(repo, "build/out/renderer-gallery"), join(repo, "out/renderer-gallery")]
  .filter((dir) => existsSync(join(dir, LAB)))
  .sort((a, b) => statSync(join(b, LAB)).mtimeMs - statSync(join(a, LAB)).mtimeMs)[0]
if (!dist) {
  console.error("no built lab page: run `npx vite build --mode gallery` in renderer/ first")
  process.exit(1)
}

const gpu = process.env.FENK_BENCH_GPU === "1"
const server = await startStaticServer(dist)
const browser = await chromium.launch({
  executablePath: process.env.FENK_CHROMIUM ?? "/usr/bin/chromium",
  args: [
    "--headless",
    "--no-sandbox",
    ...(gpu ? [] : ["--disable-gpu", "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"]),
  ],
})
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } })
  // Script time inside animation-frame callbacks (the force layout's tick and pixi's frame): what a frame costs the
  // page before the GPU, which SwiftShader emulates on the same, shared processor.
  await page.addInitScript(() => {
    const request = window.requestAnimationFrame.bind(window)
    window.__callbackMs = 0
    window.requestAnimationFrame = (callback) =>
      request((now) => {
        const started = performance.now()
        try {
          callback(now)
        } finally {
          window.__callbackMs += performance.now() - started
        }
      })
  })
  const errors = []
  page.on("pageerror", (error) => errors.push(error))
  const opened = Date.now()
  await page.goto(`${server.origin}/library/network/lab/network-lab.html?nodes=${nodes}&edges=${edges}`)
  await page.getByText("Laying out the network…").waitFor({ state: "detached", timeout: 120000 })
  const layoutSeconds = (Date.now() - opened) / 1000
  const { citations } = await page.evaluate(() => window.__networkLab)

  // Each frame from requestAnimationFrame, which pixi's ticker also runs on (a slow draw delays the next one): when
  // it came, the script time of the callbacks so far, and whether the layout was still moving the nodes.
  async function pan(afterNewGraph) {
    await page.evaluate(() => {
      window.__stopFrames = false
      const frames = (window.__frames = [])
      const network = document.querySelector('[aria-label="Citation network"]')
      const frame = (now) => {
        frames.push({ now, scriptMs: window.__callbackMs, settling: network.dataset.layout === "settling" })
        if (!window.__stopFrames) requestAnimationFrame(frame)
      }
      requestAnimationFrame(frame)
    })
    const centre = { x: 640, y: 400 }
    await page.mouse.move(centre.x, centre.y)
    await page.mouse.down()
    const started = Date.now()
    for (let step = 0; Date.now() - started < PAN_SECONDS * 1000; step++) {
      const angle = step / 20
      await page.mouse.move(centre.x + 150 * Math.cos(angle), centre.y + 100 * Math.sin(angle))
    }
    await page.mouse.up()
    const frames = await page.evaluate(() => {
      window.__stopFrames = true
      return window.__frames
    })
    // Frame i spans from frame i - 1 to it; its script time is what the callbacks spent in between.
    const spans = frames.slice(1).map((frame, i) => ({
      gap: frame.now - frames[i].now,
      scriptMs: frame.scriptMs - frames[i].scriptMs,
      settling: frames[i].settling,
    }))
    // The first frames of a new graph build its display objects and labels' textures once: told apart, not
    // averaged into the pan.
    const building = afterNewGraph ? spans.splice(0, 2) : []
    return { buildMs: building.reduce((sum, span) => sum + span.scriptMs, 0), spans }
  }

  function figures(spans) {
    if (spans.length < 2) return null
    const gaps = spans.map((span) => span.gap).sort((a, b) => a - b)
    const seconds = gaps.reduce((sum, gap) => sum + gap, 0) / 1000
    const script = spans.reduce((sum, span) => sum + span.scriptMs, 0)
    return (
      `${(spans.length / seconds).toFixed(1)} fps, 95th percentile frame ${gaps[Math.floor(gaps.length * 0.95)].toFixed(1)} ms, ` +
      `script ${(script / spans.length).toFixed(1)} ms a frame (${spans.length} frames)`
    )
  }

  const first = await pan(true)
  await page.waitForFunction(
    () => document.querySelector('[aria-label="Citation network"]')?.dataset.layout === "settled",
    null,
    { timeout: 300000, polling: 500 },
  )
  const settledAfter = (Date.now() - opened) / 1000
  const second = await pan(false)
  // Laid out again from where the nodes are, as Refresh does: the layout moves again, for a few seconds.
  await page.evaluate(() => window.__networkLab.relayout())
  const third = await pan(true)
  const moving = [...first.spans, ...third.spans].filter((span) => span.settling)
  console.log(
    `citation network, ${nodes} nodes / ${edges} edges (${citations} cited works), ${gpu ? "GPU" : "SwiftShader"}; ` +
      `shown after ${layoutSeconds.toFixed(1)} s (its first two frames ${first.buildMs.toFixed(0)} ms of script, ` +
      `${third.buildMs.toFixed(0)} ms when laid out again), ` +
      `at rest after ${settledAfter.toFixed(1)} s\n` +
      `  panning while the layout settles (after it shows, and laid out again): ` +
      `${figures(moving) ?? "(no frame came while it moved)"}\n` +
      `  panning once it rests: ${figures(second.spans.filter((span) => !span.settling))}`,
  )
  if (errors.length) console.error("page errors:", errors.map(String).join("\n"))
} finally {
  await browser.close()
  await server.close()
}
