import { afterEach, expect, it, vi } from "vitest"
import { act, cleanup, renderHook } from "@testing-library/react"
import type { ProjectSearchResult } from "../../core/project/projectTypes"
import { SEARCH_DEBOUNCE_MS, useProjectSearch, type SearchFunction } from "./useProjectSearch"

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

const NO_OPTIONS = { caseSensitive: false, wholeWord: false, useRegex: false }
const found = (path: string): ProjectSearchResult => ({
  files: [{ path, matches: [{ line: 1, column: 0, endColumn: 3, preview: "abc" }] }],
  totalMatches: 1,
  truncated: false,
})

// A search whose answers the test releases one by one, in any order.
function controlledSearch() {
  const pending: { query: string; answer: (result: ProjectSearchResult) => void; fail: (e: unknown) => void }[] = []
  const search = vi.fn<SearchFunction>(
    (_root, query) => new Promise((answer, fail) => pending.push({ query, answer, fail })),
  )
  return { search, pending }
}

function renderSearch(search: SearchFunction, query: string, root: string | null = "/p") {
  return renderHook(({ q, r }) => useProjectSearch(r, search, q, NO_OPTIONS), { initialProps: { q: query, r: root } })
}

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)))

it("typing within the pause sends one request, with the query as typed", async () => {
  vi.useFakeTimers()
  const { search, pending } = controlledSearch()
  const { result, rerender } = renderSearch(search, "q")
  await wait(100)
  rerender({ q: "qu", r: "/p" })
  await wait(100)
  rerender({ q: "quo ", r: "/p" })
  expect(result.current.searching).toBe(true)
  await wait(SEARCH_DEBOUNCE_MS - 1)
  expect(search).not.toHaveBeenCalled()
  await wait(1)
  expect(search.mock.calls).toEqual([["/p", "quo ", NO_OPTIONS]])
  await act(async () => pending[0].answer(found("main.tex")))
  expect(result.current).toEqual({ result: found("main.tex"), searching: false })
})

it("a late answer to an older request neither replaces the newer result nor ends its search", async () => {
  vi.useFakeTimers()
  const { search, pending } = controlledSearch()
  const { result, rerender } = renderSearch(search, "old")
  await wait(SEARCH_DEBOUNCE_MS)
  rerender({ q: "new", r: "/p" })
  await wait(SEARCH_DEBOUNCE_MS)
  await act(async () => pending[0].answer(found("old.tex")))
  expect(result.current).toEqual({ result: null, searching: true })
  await act(async () => pending[1].answer(found("new.tex")))
  await act(async () => pending[0].answer(found("older.tex")))
  expect(result.current).toEqual({ result: found("new.tex"), searching: false })
})

it("a failure becomes the result's error, with a fallback text", async () => {
  vi.useFakeTimers()
  const { search, pending } = controlledSearch()
  const { result, rerender } = renderSearch(search, "(")
  await wait(SEARCH_DEBOUNCE_MS)
  await act(async () => pending[0].fail(new Error("invalid regular expression: missing )")))
  expect(result.current.result).toEqual({
    files: [],
    totalMatches: 0,
    truncated: false,
    error: "invalid regular expression: missing )",
  })
  rerender({ q: "((", r: "/p" })
  await wait(SEARCH_DEBOUNCE_MS)
  await act(async () => pending[1].fail(undefined))
  expect(result.current.result?.error).toBe("Search failed")
})

it.each([
  ["a blank query", "   ", "/p"],
  ["no root", "quokka", null],
])("%s sends nothing and clears the previous result", async (_, query, root) => {
  vi.useFakeTimers()
  const { search, pending } = controlledSearch()
  const { result, rerender } = renderSearch(search, "quokka")
  await wait(SEARCH_DEBOUNCE_MS)
  await act(async () => pending[0].answer(found("main.tex")))
  rerender({ q: query, r: root })
  await wait(SEARCH_DEBOUNCE_MS * 2)
  expect(search).toHaveBeenCalledTimes(1)
  expect(result.current).toEqual({ result: null, searching: false })
})
