// @vitest-environment node
// Node's own DecompressionStream stands in for the webview's; jsdom has none.
import { gzipSync } from "node:zlib"
import { beforeEach, describe, expect, it } from "vitest"
import { loadSynctexIndex, synctexIndexCache } from "./loadSynctexIndex"

const gz = (text: string) => gzipSync(Buffer.from(text)).toString("base64")
const GOOD = gz("Input:1:/p/main.tex\n{1\nx1,1:1,1\n}1\nPostamble:\n")

function host(answer: (args: Record<string, unknown>) => unknown) {
  const calls: Record<string, unknown>[] = []
  const invoke = async (command: string, args: Record<string, unknown> = {}) => {
    expect(command).toBe("project_read_synctex")
    calls.push(args)
    return answer(args)
  }
  return { invoke, calls }
}

beforeEach(() => synctexIndexCache.clear())

describe("loadSynctexIndex", () => {
  it("asks the shell for the main file's SyncTeX and parses it once while its mtime holds", async () => {
    let mtimeMs = 1
    const { invoke, calls } = host(() => ({ gzBase64: GOOD, mtimeMs }))
    const first = await loadSynctexIndex("/p", "main.tex", invoke)
    expect(first?.inputs.get(1)).toBe("/p/main.tex")
    expect(await loadSynctexIndex("/p", "main.tex", invoke)).toBe(first)
    expect(calls).toEqual([
      { root: "/p", relPath: "main.tex" },
      { root: "/p", relPath: "main.tex" },
    ])
    mtimeMs = 2
    const second = await loadSynctexIndex("/p", "main.tex", invoke)
    expect(second).not.toBe(first)
    expect(second).toEqual(first)
  })

  it("keeps the three newest files", async () => {
    const { invoke } = host(() => ({ gzBase64: GOOD, mtimeMs: 1 }))
    const first = await loadSynctexIndex("/a", "main.tex", invoke)
    for (const root of ["/b", "/c", "/d"]) await loadSynctexIndex(root, "main.tex", invoke)
    expect([...synctexIndexCache.keys()]).toEqual(["/b\0main.tex", "/c\0main.tex", "/d\0main.tex"])
    expect(await loadSynctexIndex("/a", "main.tex", invoke)).not.toBe(first)
  })

  it.each([
    ["bad Base64", "%%%"],
    ["bad gzip data", btoa("not gzip")],
    ["a file without its postamble", gz("Input:1:/p/main.tex\n{1\n")],
  ])("remembers %s as a null index", async (_, gzBase64) => {
    const { invoke } = host(() => ({ gzBase64, mtimeMs: 5 }))
    expect(await loadSynctexIndex("/p", "main.tex", invoke)).toBeNull()
    expect(synctexIndexCache.get("/p\0main.tex")).toEqual({ mtimeMs: 5, index: null })
  })

  it("answers null without caching when there is no SyncTeX file, and passes shell errors on", async () => {
    expect(await loadSynctexIndex("/p", "main.tex", host(() => null).invoke)).toBeNull()
    expect(synctexIndexCache.size).toBe(0)
    const closed = host(() => {
      throw "project root is not open"
    })
    await expect(loadSynctexIndex("/p", "main.tex", closed.invoke)).rejects.toBe("project root is not open")
  })
})
