// The chosen manuscript as one text. Loading walks the includes from the main file breadth first and opens
// every file it reaches in a buffer; splicing runs on every change of those buffers.
import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import type { FileBufferState, FileBufferStore } from "../fileBuffers"
import { assembleManuscript, includedPaths, NO_MANUSCRIPT, reachedPaths } from "./assembleManuscript"

const INCLUDE_OR_SUBFILE = /^\s*\\(?:include|subfile)\s*\{/

type Input = {
  mainPath: string | null
  root: string | null
  /** The project's files: an include naming none of them waits until it is there. */
  files: ReadonlySet<string>
  buffers: FileBufferState["buffers"]
  store: FileBufferStore
}

export function useAssembledManuscript({ mainPath, root, files, buffers, store }: Input) {
  // The manuscript's files as the last loading found them, with their texts then, for files whose buffer is gone.
  const [loaded, setLoaded] = useState<ReadonlyMap<string, string>>(new Map())
  // The files whose buffers the workspace keeps without a tab: set before each is opened, so the unloading
  // of tabless buffers never races the loading.
  const kept = useRef<ReadonlySet<string>>(new Set())
  // The main file and root the last finished loading was for: once loaded, nothing wanted means nothing to do.
  const loadedFor = useRef<string | null>(null)
  const loadKey = mainPath === null || root === null ? null : root + "\u0000" + mainPath

  // Only the files the loading took in: a manuscript shows whole once its files are read, never file by file. A
  // file whose buffer went (renamed in Files, gone from the tree) is no longer there: its old text never shows, as
  // what is typed into it would go nowhere.
  const sourceOf = useCallback(
    (path: string) => (loaded.has(path) ? buffers[path]?.content : undefined),
    [buffers, loaded],
  )
  // The files the loadings for this main file read: one of them no longer in the project has gone away.
  const everLoaded = useRef(new Set<string>())
  // An \include or \subfile names a file of the project; an \input may name one of the TeX installation, so it
  // counts as gone only when it was part of the manuscript.
  const isMissing = useCallback(
    (path: string, line: string) =>
      files.size > 0 && !files.has(path) && (INCLUDE_OR_SUBFILE.test(line) || everLoaded.current.has(path)),
    [files],
  )
  const assembledManuscript = useMemo(
    () => (mainPath === null ? NO_MANUSCRIPT : assembleManuscript(mainPath, sourceOf, isMissing)),
    [mainPath, sourceOf, isMissing],
  )

  // Loading runs again when an include appears that names a file of the project not loaded yet (one typed in the
  // view, or one created since).
  const wanted = useMemo(() => {
    if (mainPath === null) return ""
    const paths = new Set([mainPath, ...assembledManuscript.segments.map((s) => s.path)])
    for (const path of [...paths])
      for (const included of includedPaths(mainPath, sourceOf(path) ?? "")) paths.add(included)
    return [...paths].filter((path) => (!loaded.has(path) || !buffers[path]) && files.has(path)).join("\n")
  }, [assembledManuscript, sourceOf, mainPath, loaded, files, buffers])

  useEffect(() => {
    if (mainPath === null || root === null) {
      kept.current = new Set()
      loadedFor.current = null
      everLoaded.current = new Set()
      return setLoaded(new Map())
    }
    if (loadedFor.current !== loadKey) everLoaded.current = new Set()
    if (wanted === "" && loadedFor.current === loadKey) return
    let cancelled = false
    void (async () => {
      // Breadth first, each level of includes read side by side.
      const texts = new Map<string, string>()
      for (let level = [mainPath]; level.length > 0;) {
        kept.current = new Set([...kept.current, ...level])
        await store.openFiles(level)
        if (cancelled) return
        const next: string[] = []
        for (const path of level) {
          const text = store.get().buffers[path]?.content
          if (text === undefined || texts.has(path)) continue // Missing or unreadable: the splice leaves it out.
          texts.set(path, text)
          next.push(...includedPaths(mainPath, text).filter((included) => !texts.has(included)))
        }
        level = [...new Set(next)]
      }
      kept.current = new Set(texts.keys())
      for (const path of texts.keys()) everLoaded.current.add(path)
      loadedFor.current = loadKey
      setLoaded(texts)
    })()
    return () => {
      cancelled = true
    }
  }, [mainPath, root, store, wanted, loadKey])

  /// The file's text now, read from the store, so two quick edits never build on a stale render.
  const getManuscriptSource = useCallback(
    (path: string) => store.get().buffers[path]?.content ?? loaded.get(path),
    [store, loaded],
  )
  // A file whose include line went (taken out, or a restore) leaves the manuscript, its buffer let go, unless it
  // holds unsaved typing: that stays listed until it is saved or discarded. Worked out from the buffers' texts, the
  // include lines as they stand, and kept as the same set while the files it names are the same. It reads the
  // buffers itself rather than through `sourceOf`, so it follows the texts, not the identity of that function.
  const pathsKey = useMemo(() => {
    if (mainPath === null) return ""
    const reached = reachedPaths(mainPath, (path) => (loaded.has(path) ? buffers[path]?.content : undefined))
    return [...loaded.keys()].filter((path) => reached.has(path) || buffers[path]?.dirty).join("\n")
  }, [mainPath, loaded, buffers])
  const { manuscriptPaths, leftOut } = useMemo(() => {
    const paths = new Set(pathsKey ? pathsKey.split("\n") : [])
    return { manuscriptPaths: paths, leftOut: new Set([...loaded.keys()].filter((path) => !paths.has(path))) }
  }, [pathsKey, loaded])
  const leftOutRef = useRef(leftOut)
  leftOutRef.current = leftOut
  const keepsBuffer = useCallback((path: string) => kept.current.has(path) && !leftOutRef.current.has(path), [])

  // Until the first loading for this main file ends, its files are on their way into buffers.
  const loading = loadKey !== null && loadedFor.current !== loadKey

  return {
    assembledManuscript,
    manuscriptRootPath: mainPath,
    getManuscriptSource,
    manuscriptPaths,
    keepsBuffer,
    loading,
  }
}
