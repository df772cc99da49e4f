import type { ProjectSearchResult, SearchOptions } from "./projectTypes"

export function searchFlags(options: SearchOptions | undefined): Required<SearchOptions> {
  return {
    caseSensitive: Boolean(options?.caseSensitive),
    wholeWord: Boolean(options?.wholeWord),
    useRegex: Boolean(options?.useRegex),
  }
}

/// The engine's search answer (snake_case) as the renderer's `ProjectSearchResult`.
export function toProjectSearchResult(answer: any): ProjectSearchResult {
  const files: any[] = Array.isArray(answer?.files) ? answer.files : []
  const result: ProjectSearchResult = {
    files: files.map((file) => ({
      path: file?.path,
      matches: (Array.isArray(file?.matches) ? file.matches : []).map((match: any) => ({
        line: match?.line,
        column: match?.column,
        endColumn: match?.end_column,
        preview: match?.preview,
      })),
    })),
    totalMatches: answer?.total_matches,
    truncated: answer?.truncated,
  }
  if (typeof answer?.error === "string" && answer.error !== "") result.error = answer.error
  return result
}
