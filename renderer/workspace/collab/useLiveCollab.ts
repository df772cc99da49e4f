// The window's live session, following its project root and the user's name.
import { useEffect, useRef, useState, useSyncExternalStore } from "react"
import { getProjectBridge } from "../../core/bridge/bridge"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { createLiveCollab, type LiveCollabDeps } from "./liveCollab"
import type { CollabState } from "./types"

export function useLiveCollab(
  root: string | null,
  userName: string,
  bridge?: Pick<ProjectBridge, "writeSessionFile">,
  onUnwritten?: LiveCollabDeps["onUnwritten"],
): CollabState {
  const latest = useRef({ bridge, onUnwritten })
  latest.current = { bridge, onUnwritten }
  const [collab] = useState(() =>
    createLiveCollab({
      bridge: () => latest.current.bridge ?? getProjectBridge(),
      onUnwritten: (root, files) => latest.current.onUnwritten?.(root, files),
    }),
  )
  useEffect(() => collab.setRoot(root), [collab, root])
  useEffect(() => collab.setUserName(userName), [collab, userName])
  useEffect(() => collab.dispose, [collab])
  return useSyncExternalStore(collab.subscribe, collab.get)
}
