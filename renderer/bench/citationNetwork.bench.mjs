// Frames per second of the citation network while panning, in headless Chromium (WebGL through SwiftShader
// unless FENK_BENCH_GPU=1). A benchmark that prints its figure, never a pass or fail.
// Usage (from renderer/, after `npx vite build --mode gallery`): node bench/citationNetwork.bench.mjs [nodes] [edges]
import { existsSync } from "node:fs"
import { dirname, join, resolve } from "node:path"
import { fileURLToPath } from "node:url"
import { chromium } from "playwright-core"
import { startStaticServer } from "../e2e/support/staticServer.mjs"

const here = dirname(fileURLToPath(import.meta.url))
const repo = resolve(here, "../..")
const nodes = Number(process.argv[2] ?? 2000)
const edges = Number(process.argv[3] ?? 5000)
const PAN_SECONDS = 6

const dist = [join(repo, "build/out/renderer-gallery"), join(repo, "out/renderer-gallery")].find((dir) =>
  existsSync(join(dir, "library/network/lab/network-lab.html")),
)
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
  // The layout goes on animating after it shows; FENK_BENCH_SETTLE gives it seconds to come to rest first.
  await page.waitForTimeout(Number(process.env.FENK_BENCH_SETTLE ?? 0) * 1000)
  const counts = await page.evaluate(() => {
    const lab = window.__networkLab
    return { citations: lab.citations }
  })

  // Frame times from requestAnimationFrame, which pixi's ticker also runs on: a slow draw delays the next one.
  await page.evaluate(() => {
    const times = (window.__frameTimes = [])
    const frame = (now) => {
      times.push(now)
      if (!window.__stopFrames) requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
  })
  const centre = { x: 640, y: 400 }
  await page.mouse.move(centre.x, centre.y)
  await page.mouse.down()
  await page.evaluate(() => (window.__callbackMs = 0))
  const started = Date.now()
  for (let step = 0; Date.now() - started < PAN_SECONDS * 1000; step++) {
    const angle = step / 20
    await page.mouse.move(centre.x + 150 * Math.cos(angle), centre.y + 100 * Math.sin(angle))
  }
  await page.mouse.up()
  const { times, callbackMs } = await page.evaluate(() => {
    window.__stopFrames = true
    return { times: window.__frameTimes, callbackMs: window.__callbackMs }
  })
  const gaps = times.slice(1).map((time, i) => time - times[i])
  gaps.sort((a, b) => a - b)
  const seconds = (times.at(-1) - times[0]) / 1000
  const fps = gaps.length / seconds
  const p95 = gaps[Math.floor(gaps.length * 0.95)]
  console.log(
    `citation network, ${nodes} nodes / ${edges} edges (${counts.citations} cited works), ` +
      `${gpu ? "GPU" : "SwiftShader"}: ${fps.toFixed(1)} fps while panning ` +
      `(95th percentile frame ${p95.toFixed(1)} ms; script ${(callbackMs / gaps.length).toFixed(1)} ms a frame; ` +
      `ready after ${layoutSeconds.toFixed(1)} s)`,
  )
  if (errors.length) console.error("page errors:", errors.map(String).join("\n"))
} finally {
  await browser.close()
  await server.close()
}
