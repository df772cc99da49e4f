// The window's live session joined to its open files: while the session is ready each open file's buffer
// follows its shared text, the disk check brings outside changes into the session instead of the buffers,
// and the editor gets the shared text to bind to. Before the first binding, unsaved typing that the room's text
// would replace is kept in the project's history.
import { useCallback, useEffect, useRef, useState } from "react"
import type * as Y from "yjs"
import { useProfile } from "../../core/stores/profileStore"
import type { ProjectBridge } from "../../core/project/projectBridge"
import type { FileBuffer, FileBufferStore } from "../fileBuffers"
import { replaceText, type CollabSession } from "./CollabSession"
import { keepBeforeJoining, type JoinKeeping } from "./keepBeforeJoining"
import type { SharedEditorText } from "./sharedEditing"
import { useLiveCollab } from "./useLiveCollab"

type WorkspaceCollabInput = {
  root: string | null
  store: FileBufferStore
  buffers: Readonly<Record<string, FileBuffer>>
  bridge: Pick<ProjectBridge, "writeSessionFile" | "saveVersion"> | undefined
}

/// The session whose room was checked for unsaved typing it would replace, and the files left out of it.
type Joined = { session: CollabSession; excluded: ReadonlySet<string>; keeping: JoinKeeping | null }

const NO_TEXTS: Readonly<Record<string, Y.Text>> = {}

export function useWorkspaceCollab({ root, store, buffers, bridge }: WorkspaceCollabInput) {
  // What the session could not write when it ended stays here as unsaved edits, for the user to save.
  const keepUnwritten = useCallback(
    (sessionRoot: string, files: Record<string, string>) => {
      if (store.root() !== sessionRoot) return
      for (const [path, text] of Object.entries(files)) store.edit(path, text)
    },
    [store],
  )
  const collab = useLiveCollab(root, useProfile().profile.name, bridge, keepUnwritten)
  const latest = useRef(collab)
  latest.current = collab
  const [texts, setTexts] = useState(NO_TEXTS)
  const textsRef = useRef(texts)
  textsRef.current = texts

  const { ready, session, awareness } = collab
  const [joined, setJoined] = useState<Joined | null>(null)
  const latestInput = useRef({ root, bridge })
  latestInput.current = { root, bridge }
  useEffect(() => {
    if (!ready || !session) return
    let cancelled = false
    const { root: at, bridge: files } = latestInput.current
    void keepBeforeJoining({
      store,
      roomText: (path) => session.getText(path)?.toString(),
      saveVersion: async (label) => {
        if (!at || !files) throw new Error("The project's history is not available.")
        await files.saveVersion(at, label)
      },
    }).then((keeping) => {
      if (!cancelled)
        setJoined({
          session,
          excluded: new Set([...(keeping?.kind === "failed" ? keeping.paths : []), ...(keeping?.conflicts ?? [])]),
          keeping,
        })
    })
    return () => {
      cancelled = true
    }
  }, [ready, session, store])

  const paths = Object.keys(buffers).sort().join("\n")
  useEffect(() => {
    if (!ready || !session || joined?.session !== session) return setTexts(NO_TEXTS)
    const shared: Record<string, Y.Text> = {}
    const stops: (() => void)[] = []
    for (const path of paths.split("\n")) {
      if (joined.excluded.has(path)) continue
      const buffer = store.get().buffers[path]
      const text = buffer && latest.current.openShared(path, buffer.content, buffer.lastDisk)
      if (!text) continue
      shared[path] = text
      const follow = () => store.followShared(path, text.toString())
      text.observe(follow)
      stops.push(() => text.unobserve(follow))
      follow()
    }
    setTexts(shared)
    return () => stops.forEach((stop) => stop())
  }, [ready, session, joined, paths, store])

  const check = useCallback(
    (only?: readonly string[]) =>
      store.checkExternal((path, disk) => {
        if (!textsRef.current[path]) return false
        latest.current.injectDisk(path, disk)
        return true
      }, only),
    [store],
  )

  /// An edit from a view not bound to the shared text (the continuous manuscript) goes into it; the bound
  /// editor's own edits are there already.
  const edit = useCallback(
    (path: string, text: string) => {
      const shared = textsRef.current[path]
      if (!shared) store.edit(path, text)
      else if (shared.toString() !== text) shared.doc?.transact(() => replaceText(shared, text))
    },
    [store],
  )

  const sharedText = (path: string): SharedEditorText | null =>
    texts[path] && awareness ? { text: texts[path], awareness } : null

  const keptBeforeJoining = session && joined?.session === session ? joined.keeping : null
  return { collab, check, edit, sharedText, keptBeforeJoining }
}
