// The change summary of each listed version, from its diff; shared by every view for the renderer session,
// since a saved version's changes never change. Failures are not kept, so they are asked again next time.
import { useEffect, useRef, useState } from "react"
import type { VersionEntry } from "../../core/project/projectTypes"
import { LOADING_SUMMARY, summarizeVersionDiff, type VersionSummary } from "../../core/project/versionSummary"

const summaries = new Map<string, VersionSummary>()
const inFlight = new Map<string, Promise<VersionSummary>>()

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useVersionSummaries(
  root: string | null,
  versions: readonly VersionEntry[],
  getDiff: (hash: string) => Promise<string>,
): Map<string, VersionSummary> {
  const [settled, setSettled] = useState<Record<string, VersionSummary>>({})
  const asked = useRef(new Set<string>())
  const rootRef = useRef(root)
  rootRef.current = root

  useEffect(() => {
    if (!root) return
    for (const { hash } of versions) {
      const key = root + "\0" + hash
      if (summaries.has(key) || asked.current.has(key)) continue
      asked.current.add(key)
      let request = inFlight.get(key)
      if (!request) {
        request = getDiff(hash).then(summarizeVersionDiff)
        inFlight.set(key, request)
        request.then(
          (summary) => summaries.set(key, summary),
          () => {},
        )
        request.finally(() => inFlight.delete(key)).catch(() => {})
      }
      request.then(
        (summary) => rootRef.current === root && setSettled((was) => ({ ...was, [key]: summary })),
        (failure) =>
          rootRef.current === root &&
          setSettled((was) => ({ ...was, [key]: { loading: false, error: errorText(failure), files: [] } })),
      )
    }
  }, [root, versions, getDiff])

  const map = new Map<string, VersionSummary>()
  if (!root) return map
  for (const { hash } of versions) {
    const key = root + "\0" + hash
    map.set(hash, settled[key] ?? summaries.get(key) ?? LOADING_SUMMARY)
  }
  return map
}
