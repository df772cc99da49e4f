// The engine's manuscript record for the open project: created or found by root whenever the root, the name
// or the engine connection changes. A failure keeps the previous id; a late answer for another root is dropped.
import { useEffect, useState } from "react"
import type { ManuscriptsStore } from "../plan/useManuscripts"

export function useWorkspaceManuscriptId(
  create: ManuscriptsStore["create"],
  root: string | null,
  name: string | null,
  connected: boolean,
) {
  const [id, setId] = useState<string | null>(null)
  useEffect(() => {
    if (!root) return setId(null)
    if (!connected) return
    let cancelled = false
    create({ title: name || root, root }).then(
      (record) => !cancelled && setId(record?.id ?? null),
      () => {},
    )
    return () => void (cancelled = true)
    // `create` changes with the client, which `connected` follows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [root, name, connected])
  return id
}
