// Finds where a colour is drawn on a canvas: the centres of its connected patches, in page coordinates.
// For scenes drawn with WebGL, whose objects the page cannot be asked about.

/// Patches of `rgb` (0xRRGGBB, per-channel tolerance `tolerance`) in `locator`'s screenshot, largest first;
/// each { x, y, size } with x and y in page CSS pixels. Patches under `minSize` pixels (legend swatches) are left out.
export async function colorPatches(locator, rgb, { tolerance = 6, minSize = 80 } = {}) {
  const png = await locator.screenshot()
  const box = await locator.boundingBox()
  const patches = await locator.page().evaluate(
    async ({ bytes, rgb, tolerance, minSize }) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: "image/png" }))
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height)
      const context = canvas.getContext("2d")
      context.drawImage(bitmap, 0, 0)
      const { data, width, height } = context.getImageData(0, 0, bitmap.width, bitmap.height)
      const want = [(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255]
      const matches = (i) => want.every((channel, c) => Math.abs(data[i * 4 + c] - channel) <= tolerance)
      const seen = new Uint8Array(width * height)
      const found = []
      for (let start = 0; start < width * height; start++) {
        if (seen[start] || !matches(start)) continue
        let size = 0,
          sumX = 0,
          sumY = 0
        const stack = [start]
        seen[start] = 1
        while (stack.length) {
          const at = stack.pop()
          const x = at % width,
            y = (at - x) / width
          ;(size++, (sumX += x), (sumY += y))
          for (const next of [at - 1, at + 1, at - width, at + width]) {
            const nx = next % width
            if (next < 0 || next >= width * height || Math.abs(nx - x) > 1 || seen[next] || !matches(next)) continue
            seen[next] = 1
            stack.push(next)
          }
        }
        if (size >= minSize) found.push({ x: sumX / size, y: sumY / size, size })
      }
      return found.sort((a, b) => b.size - a.size)
    },
    { bytes: [...png], rgb, tolerance, minSize },
  )
  return patches.map((patch) => ({ ...patch, x: box.x + patch.x, y: box.y + patch.y }))
}

/// Polls until the patches of `rgb` hold still between two looks (the force layout has settled).
export async function settledPatches(locator, rgb, { timeoutMs = 10000, ...options } = {}) {
  const deadline = Date.now() + timeoutMs
  let before = await colorPatches(locator, rgb, options)
  for (;;) {
    await locator.page().waitForTimeout(250)
    const now = await colorPatches(locator, rgb, options)
    const still =
      now.length === before.length && now.every((p, i) => Math.hypot(p.x - before[i].x, p.y - before[i].y) < 0.5)
    if (still || Date.now() > deadline) return now
    before = now
  }
}
