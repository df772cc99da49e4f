import { act, renderHook } from "@testing-library/react"
import { afterEach, expect, it, vi } from "vitest"
import { usePdfTranslation } from "./usePdfTranslation"

afterEach(() => {
  vi.useRealTimers()
  delete (window as any).fenk
})

it("stops asking for pages when the translated tab closes", async () => {
  vi.useFakeTimers()
  const translatePdf = vi.fn(
    () =>
      new Promise((resolve) =>
        setTimeout(
          () =>
            resolve({
              pdf: new ArrayBuffer(1),
              totalPages: 3,
              completedPages: 1,
              completedPageNumbers: [1],
              targetLang: "ja",
            }),
          100,
        ),
      ),
  )
  ;(window as any).fenk = { library: { translatePdf, readPdf: () => Promise.reject(new Error("no")) } }
  const { result, unmount } = renderHook(() => usePdfTranslation("/store/p_1/paper.pdf"))
  act(() => {
    result.current.setTargetLang("ja")
    result.current.enable(1)
  })
  await act(() => vi.advanceTimersByTimeAsync(150))
  expect(translatePdf.mock.calls).toEqual([
    ["/store/p_1/paper.pdf", "ja", [1]],
    ["/store/p_1/paper.pdf", "ja", [2]],
  ])
  unmount()
  await vi.runAllTimersAsync()
  expect(translatePdf).toHaveBeenCalledTimes(2)
})

it("says so when the build has no PDF translation", () => {
  ;(window as any).fenk = { library: {} }
  const { result } = renderHook(() => usePdfTranslation("/p.pdf"))
  act(() => result.current.enable(1))
  expect(result.current.error).toBe("PDF translation is unavailable in this build.")
})
