// The window's live session, following its project root and the user's name.
import { useEffect, useRef, useState, useSyncExternalStore } from "react"
import { getProjectBridge } from "../../core/bridge/bridge"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { createLiveCollab } from "./liveCollab"
import type { CollabState } from "./types"

export function useLiveCollab(
  root: string | null,
  userName: string,
  bridge?: Pick<ProjectBridge, "writeSessionFile">,
): CollabState {
  const latestBridge = useRef(bridge)
  latestBridge.current = bridge
  const [collab] = useState(() => createLiveCollab({ bridge: () => latestBridge.current ?? getProjectBridge() }))
  useEffect(() => collab.setRoot(root), [collab, root])
  useEffect(() => collab.setUserName(userName), [collab, userName])
  useEffect(() => collab.dispose, [collab])
  return useSyncExternalStore(collab.subscribe, collab.get)
}
