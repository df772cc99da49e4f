// The project search: each change of the query, the options, the root or the search function starts a request
// 220 ms later; only the latest request's answer is kept.
import { useEffect, useRef, useState } from "react"
import type { ProjectSearchResult, SearchOptions } from "../../core/project/projectTypes"

export const SEARCH_DEBOUNCE_MS = 220

export type SearchFunction = (root: string, query: string, options: SearchOptions) => Promise<ProjectSearchResult>
export type SearchFlags = Required<SearchOptions>

export function useProjectSearch(
  root: string | null,
  search: SearchFunction | undefined,
  query: string,
  options: SearchFlags,
) {
  const [result, setResult] = useState<ProjectSearchResult | null>(null)
  const [searching, setSearching] = useState(false)
  const latest = useRef(0)
  const { caseSensitive, wholeWord, useRegex } = options

  useEffect(() => {
    const request = ++latest.current
    if (!query.trim() || !root || !search) {
      setResult(null)
      setSearching(false)
      return
    }
    setSearching(true)
    const timer = setTimeout(() => {
      search(root, query, { caseSensitive, wholeWord, useRegex })
        .then(
          (answer) => request === latest.current && setResult(answer),
          (failure) =>
            request === latest.current &&
            setResult({
              files: [],
              totalMatches: 0,
              truncated: false,
              error: (failure instanceof Error ? failure.message : String(failure ?? "")) || "Search failed",
            }),
        )
        .finally(() => request === latest.current && setSearching(false))
    }, SEARCH_DEBOUNCE_MS)
    return () => clearTimeout(timer)
  }, [root, search, query, caseSensitive, wholeWord, useRegex])

  return { result, searching }
}
