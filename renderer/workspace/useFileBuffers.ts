// The buffer store of one workspace window, following its project's root.
import { useEffect, useState, useSyncExternalStore } from "react"
import { dispatchWindowEvent } from "../core/kit"
import type { ProjectBridge } from "../core/project/projectBridge"
import { createFileBufferStore } from "./fileBuffers"

export const PROJECT_WRITTEN_EVENT = "fenk:project-written"

export function useFileBuffers(bridge: ProjectBridge | undefined, root: string | null) {
  const [store] = useState(() =>
    createFileBufferStore(bridge ?? null, (writtenRoot, path) =>
      dispatchWindowEvent(PROJECT_WRITTEN_EVENT, { root: writtenRoot, path }),
    ),
  )
  useEffect(() => store.setRoot(root), [store, root])
  const state = useSyncExternalStore(store.subscribe, store.get)
  return { store, ...state }
}
