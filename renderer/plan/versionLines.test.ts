import { describe, expect, it } from "vitest"
import { createVersionLines } from "./versionLines"

const diff = (path: string) =>
  `diff --git a/${path} b/${path}\n--- a/${path}\n+++ b/${path}\n@@ -1 +1,2 @@\n-old\n+new\n+more\n`

describe("createVersionLines", () => {
  it("reads at most six diffs at a time and each version once", async () => {
    let running = 0
    let most = 0
    const reads: string[] = []
    const lines = createVersionLines(async (root, hash) => {
      reads.push(`${root}:${hash}`)
      running++
      most = Math.max(most, running)
      await new Promise((resolve) => setTimeout(resolve, 5))
      running--
      return diff(`${hash}.tex`)
    })
    const hashes = Array.from({ length: 20 }, (_, i) => `h${i}`)
    const first = await Promise.all(hashes.map((hash) => lines("/p", hash)))
    await Promise.all(hashes.map((hash) => lines("/p", hash)))
    await lines("/q", "h0") // another folder is another version
    // Arrivals while earlier reads are finishing still wait their turn.
    const staggered = hashes.map((hash, i) =>
      new Promise((resolve) => setTimeout(resolve, i)).then(() => lines("/r", hash)),
    )
    await Promise.all(staggered)
    expect(most).toBe(6)
    expect(reads).toHaveLength(41)
    expect(first[3]).toEqual([{ path: "h3.tex", added: 2, removed: 1 }])
  })

  it("tries a failed read again later", async () => {
    let calls = 0
    const lines = createVersionLines(async () => {
      if (++calls === 1) throw new Error("no host")
      return diff("a.tex")
    })
    await expect(lines("/p", "h")).rejects.toThrow("no host")
    await expect(lines("/p", "h")).resolves.toHaveLength(1)
  })
})
