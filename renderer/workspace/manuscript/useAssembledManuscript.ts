// The chosen manuscript as one text. Loading walks the includes from the main file breadth first and opens
// every file it reaches in a buffer; splicing runs on every change of those buffers.
import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import type { FileBufferState, FileBufferStore } from "../fileBuffers"
import { assembleManuscript, includedPaths, NO_MANUSCRIPT } from "./assembleManuscript"

type Input = {
  mainPath: string | null
  root: string | null
  buffers: FileBufferState["buffers"]
  store: FileBufferStore
}

export function useAssembledManuscript({ mainPath, root, buffers, store }: Input) {
  // Texts read while loading, for files whose buffer is gone.
  const [loaded, setLoaded] = useState<ReadonlyMap<string, string>>(new Map())
  // The files whose buffers the workspace keeps without a tab: set before each is opened, so the unloading
  // of tabless buffers never races the loading.
  const kept = useRef<ReadonlySet<string>>(new Set())

  const sourceOf = useCallback((path: string) => buffers[path]?.content ?? loaded.get(path), [buffers, loaded])
  const assembledManuscript = useMemo(
    () => (mainPath === null ? NO_MANUSCRIPT : assembleManuscript(mainPath, sourceOf)),
    [mainPath, sourceOf],
  )

  // Loading runs again when an include appears that names a file not loaded yet (one typed in the view).
  const wanted = useMemo(() => {
    if (mainPath === null) return ""
    const paths = new Set(assembledManuscript.segments.map((s) => s.path))
    for (const path of [...paths])
      for (const included of includedPaths(mainPath, sourceOf(path) ?? "")) paths.add(included)
    return [...paths].filter((path) => sourceOf(path) === undefined).join("\n")
  }, [assembledManuscript, sourceOf, mainPath])

  useEffect(() => {
    if (mainPath === null || root === null) {
      kept.current = new Set()
      return setLoaded(new Map())
    }
    let cancelled = false
    void (async () => {
      const texts = new Map<string, string>()
      const queue = [mainPath]
      for (let path = queue.shift(); path !== undefined; path = queue.shift()) {
        if (texts.has(path)) continue
        kept.current = new Set([...kept.current, path])
        if (!store.get().buffers[path]) await store.openFile(path)
        if (cancelled) return
        const text = store.get().buffers[path]?.content
        if (text === undefined) continue // Missing or unreadable: the splice leaves it out.
        texts.set(path, text)
        queue.push(...includedPaths(mainPath, text))
      }
      if (cancelled) return
      kept.current = new Set(texts.keys())
      setLoaded(texts)
    })()
    return () => {
      cancelled = true
    }
  }, [mainPath, root, store, wanted])

  /// The file's text now, read from the store, so two quick edits never build on a stale render.
  const getManuscriptSource = useCallback(
    (path: string) => store.get().buffers[path]?.content ?? loaded.get(path),
    [store, loaded],
  )
  const keepsBuffer = useCallback((path: string) => kept.current.has(path), [])
  const manuscriptPaths = useMemo(() => new Set(loaded.keys()), [loaded])

  return { assembledManuscript, manuscriptRootPath: mainPath, getManuscriptSource, manuscriptPaths, keepsBuffer }
}
