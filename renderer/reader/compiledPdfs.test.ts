import { act, renderHook } from "@testing-library/react"
import { expect, it, vi } from "vitest"
import { followCompiledPdf, openCompiledPdf, useCompiledPdf } from "./compiledPdfs"

it("lets a build's bytes go when its last reader tab closes, and no later build brings them back", () => {
  vi.useFakeTimers()
  const path = "/data/latex-builds/abc/main.pdf"
  const first = new Uint8Array([1])
  openCompiledPdf(path, first, { root: "/p", mainTexPath: "main.tex" })
  const tab = renderHook(() => useCompiledPdf(path))
  const other = renderHook(() => useCompiledPdf(path))
  expect(tab.result.current).toBe(first)

  other.unmount()
  act(() => void vi.runAllTimers())
  const second = new Uint8Array([2])
  act(() => followCompiledPdf(path, second))
  expect(tab.result.current).toBe(second)

  tab.unmount()
  act(() => void vi.runAllTimers())
  followCompiledPdf(path, new Uint8Array([3]))
  expect(renderHook(() => useCompiledPdf(path)).result.current).toBeNull()
  vi.useRealTimers()
})
