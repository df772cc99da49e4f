// A version's diff and the before and after texts of one of its files, cached for the renderer session: a
// saved version's texts never change, so a version shown again appears at once.
import { useCallback, useMemo } from "react"
import { getProjectBridge } from "../../core/bridge/bridge"
import { createMapCache } from "../../core/engine/resourceCache"
import { useEngineResource } from "../../core/engine/useEngineResource"
import { useNotify } from "../../core/shell/Notifications"
import { parseUnifiedDiff, type DiffFile } from "../../core/project/unifiedDiff"

export type FilePair = { original: string; modified: string }

const diffs = createMapCache<string, string>()
const pairs = createMapCache<string, FilePair | null>()

export function useVersionDiff(
  root: string,
  hash: string,
): { files: DiffFile[]; loading: boolean; error: string | null } {
  const bridge = getProjectBridge()
  const load = useCallback(
    () =>
      bridge?.versionDiff
        ? bridge.versionDiff(root, hash)
        : Promise.reject(new Error("Version changes are unavailable.")),
    [bridge, root, hash],
  )
  const diff = useEngineResource({
    key: bridge?.versionDiff ? root + "\0" + hash : null,
    cache: diffs,
    empty: "",
    load,
  })
  const files = useMemo(() => (diff.data ? parseUnifiedDiff(diff.data) : []), [diff.data])
  return { files, loading: diff.loading, error: diff.error }
}

export function useVersionFilePair(
  root: string,
  hash: string,
  path: string,
  beforePath: string | null,
  enabled: boolean,
): FilePair | null {
  const bridge = getProjectBridge()
  const { notifyError } = useNotify()
  const load = useCallback(async (): Promise<FilePair> => {
    if (!bridge?.versionFileBefore || !bridge.versionFile) throw new Error("Version files are unavailable.")
    const [before, after] = await Promise.allSettled([
      bridge.versionFileBefore(root, hash, beforePath ?? path),
      bridge.versionFile(root, hash, path),
    ])
    if (before.status === "rejected" && after.status === "rejected") throw after.reason
    // One side missing is an added or deleted file: that side is empty.
    return {
      original: before.status === "fulfilled" ? before.value : "",
      modified: after.status === "fulfilled" ? after.value : "",
    }
  }, [bridge, root, hash, path, beforePath])
  const onError = useCallback((failure: unknown) => notifyError(failure, "Couldn't load this version"), [notifyError])
  const pair = useEngineResource<string, FilePair | null>({
    key: enabled && bridge ? [root, hash, path, beforePath ?? ""].join("\0") : null,
    cache: pairs,
    empty: null,
    load,
    onError,
  })
  return pair.data
}
