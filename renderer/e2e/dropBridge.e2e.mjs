import assert from "node:assert/strict"
import { test } from "./support/harness.mjs"

test("a native drop reaches the element under it as a DOM drop with files and their paths", async ({ openApp }) => {
  const { page } = await openApp({
    shell: true,
    contextOptions: { deviceScaleFactor: 2, viewport: { width: 800, height: 600 } },
    commands: {
      host_read_dropped_file: ({ path }) => {
        if (path.endsWith("broken.bib")) throw "cannot read dropped file: No such file or directory (os error 2)"
        return new TextEncoder().encode("TY  - JOUR\nER  - \n")
      },
    },
  })
  await page.waitForFunction(() => window.fenk !== undefined)
  await page.evaluate(() => {
    const target = document.createElement("div")
    target.id = "drop-target"
    target.style.cssText = "position:fixed;left:150px;top:100px;width:100px;height:100px"
    document.body.append(target)
    window.__drops = []
    document.addEventListener("drop", async (event) => {
      const files = [...event.dataTransfer.files]
      window.__drops.push({
        target: event.target.id,
        defaultPrevented: event.defaultPrevented,
        cancelable: event.cancelable,
        files: await Promise.all(
          files.map(async (file) => ({
            name: file.name,
            text: await file.text(),
            path: window.fenk.library.pathForFile(file),
          })),
        ),
      })
    })
  })
  // The host reports physical pixels: (400, 300) at ratio 2 is (200, 150), inside the target.
  await page.evaluate(() =>
    window.__fenkE2eEmit("fenk:drop", {
      paths: ["/home/a/refs.RIS", "/home/b/broken.bib", "/home/a/paper.pdf"],
      position: { x: 400, y: 300 },
    }),
  )
  await page.waitForFunction(() => window.__drops.length === 1)
  const [drop] = await page.evaluate(() => window.__drops)
  assert.equal(drop.target, "drop-target")
  assert.equal(drop.cancelable, true)
  assert.deepEqual(drop.files, [
    { name: "refs.RIS", text: "TY  - JOUR\nER  - \n", path: "/home/a/refs.RIS" },
    { name: "broken.bib", text: "", path: "/home/b/broken.bib" },
    { name: "paper.pdf", text: "", path: "/home/a/paper.pdf" },
  ])
})

test("under a substitute host no drop bridge is installed", async ({ openApp }) => {
  const { page } = await openApp({})
  await page.waitForFunction(() => window.fenk !== undefined)
  const dropped = await page.evaluate(async () => {
    let seen = false
    document.addEventListener("drop", () => (seen = true))
    window.__fenkE2eEmit("fenk:drop", { paths: ["/a/refs.bib"] })
    await new Promise((resolve) => setTimeout(resolve, 50))
    return seen
  })
  assert.equal(dropped, false)
})
