// The highlights and notes of the reader's paper, loaded again whenever the engine client or the paper changes.
import { useEffect, useMemo, useSyncExternalStore } from "react"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { createAnnotationStore } from "./annotationStore"

export function usePaperAnnotations(paperId: string | null) {
  const client = useEngineClient()
  const store = useMemo(() => createAnnotationStore(client?.annotations ?? null, paperId), [client, paperId])
  useEffect(() => store.start(), [store])
  const state = useSyncExternalStore(store.subscribe, store.get)
  return { ...state, create: store.create, update: store.update, remove: store.remove }
}

export type PaperAnnotations = ReturnType<typeof usePaperAnnotations>
