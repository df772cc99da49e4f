import { describe, expect, it } from "vitest"
import type { ProjectSearchResult } from "../../core/project/projectTypes"
import { matchPreview, searchSummary } from "./projectSearch"

describe("searchSummary", () => {
  const result = (totalMatches: number, files: number, truncated = false, error?: string): ProjectSearchResult => ({
    files: Array.from({ length: files }, (_, i) => ({ path: `f${i}`, matches: [] })),
    totalMatches,
    truncated,
    ...(error ? { error } : {}),
  })
  it.each([
    ["no result", null, null],
    ["an error", result(0, 0, false, "bad pattern"), null],
    ["no matches", result(0, 0), "No results"],
    ["one match", result(1, 1), "1 result in 1 file"],
    ["several", result(3, 2), "3 results in 2 files"],
    ["a truncated search", result(500, 40, true), "500 results in 40 files (showing first matches)"],
  ])("%s", (_, input, expected) => expect(searchSummary(input)).toBe(expected))
})

describe("matchPreview", () => {
  it.each([
    ["columns follow the removed indentation", "    \\cite{quokka}", 10, 16, ["\\cite{", "quokka", "}"]],
    ["no indentation", "quokka smile", 7, 12, ["quokka ", "smile", ""]],
    ["a match inside the indentation starts at 0", "  ab", 0, 3, ["", "a", "b"]],
    ["an end before the start is empty", "abc", 2, 1, ["ab", "", "c"]],
  ])("%s", (_, preview, column, endColumn, [before, hit, after]) =>
    expect(matchPreview({ line: 1, column, endColumn, preview })).toEqual({ before, hit, after }),
  )
})
