// The buffer store of one workspace window, following its project's root.
import { useEffect, useState, useSyncExternalStore } from "react"
import type { ProjectBridge } from "../core/project/projectBridge"
import { announceProjectWritten } from "../core/project/projectWritten"
import { createFileBufferStore } from "./fileBuffers"

export function useFileBuffers(bridge: ProjectBridge | undefined, root: string | null) {
  const [store] = useState(() =>
    createFileBufferStore(bridge ?? null, (writtenRoot, path) => announceProjectWritten({ root: writtenRoot, path })),
  )
  useEffect(() => store.setRoot(root), [store, root])
  // What a click acts on (an outline row, a line number) is drawn from the text as typed so far.
  useEffect(() => {
    window.addEventListener("pointerdown", store.flushTyping, true)
    return () => window.removeEventListener("pointerdown", store.flushTyping, true)
  }, [store])
  const state = useSyncExternalStore(store.subscribe, store.get)
  return { store, ...state }
}
