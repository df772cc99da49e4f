// The open files of one project in memory: loaded from disk, edited, written back only on save, and checked
// against the disk when something else may have written (the engine, the assistant, git, other programs).
//
//   clean ──edit──▶ dirty ──save──▶ clean          a disk change to a clean buffer replaces it silently;
//     ▲               │                             to a dirty one it is kept aside as `conflictDisk` until
//     └─load disk─────┴── conflict ◀─disk change    the user loads it or keeps their edits.
import type { ProjectBridge } from "../core/project/projectBridge"
import { mergeEdits } from "./mergeEdits"
import { movedPath } from "./workspaceTabs"

export type FileBuffer = { content: string; dirty: boolean; lastDisk: string; conflictDisk: string | null }

export type FileBufferState = { buffers: Readonly<Record<string, FileBuffer>>; busy: boolean; error: string | null }

export type BufferFiles = Pick<ProjectBridge, "read" | "write">

export type FileBufferStore = ReturnType<typeof createFileBufferStore>

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error))

const cleanBuffer = (text: string): FileBuffer => ({ content: text, dirty: false, lastDisk: text, conflictDisk: null })

export const CONFLICTS_BLOCK_RESTORE = "Resolve disk conflicts before saving or restoring a version."

export function createFileBufferStore(files: BufferFiles | null, onWritten?: (root: string, path: string) => void) {
  let state: FileBufferState = { buffers: {}, busy: false, error: null }
  let root: string | null = null
  // Bumped on every root change, so answers for the previous project are dropped.
  let generation = 0
  const listeners = new Set<() => void>()

  const set = (next: Partial<FileBufferState>) => {
    state = { ...state, ...next }
    for (const listener of [...listeners]) listener()
  }
  const setBuffer = (path: string, buffer: FileBuffer | null) => {
    const buffers = { ...state.buffers }
    if (buffer) buffers[path] = buffer
    else delete buffers[path]
    set({ buffers })
  }
  const current = (asked: number) => asked === generation && root !== null

  /// Writes the buffer. The disk then holds what was written whatever was typed meanwhile; the buffer stays
  /// dirty only if its text moved on during the write.
  async function save(path: string) {
    const buffer = state.buffers[path]
    if (!files || root === null || !buffer?.dirty) return
    const asked = generation
    const savedRoot = root
    const written = buffer.content
    try {
      await files.write(savedRoot, path, written)
    } catch (error) {
      if (current(asked)) set({ error: errorText(error) })
      throw error
    }
    onWritten?.(savedRoot, path)
    const now = state.buffers[path]
    if (!current(asked) || !now) return
    setBuffer(path, { content: now.content, dirty: now.content !== written, lastDisk: written, conflictDisk: null })
  }

  return {
    get: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener)
      return () => void listeners.delete(listener)
    },
    root: () => root,

    /// Another project (or none): the buffers of the previous one are dropped.
    setRoot(next: string | null) {
      if (next === root) return
      root = next
      generation++
      set({ buffers: {}, busy: false, error: null })
    },

    async openFile(path: string) {
      if (!files || root === null || state.buffers[path]) return
      const asked = generation
      set({ busy: true, error: null })
      try {
        const text = await files.read(root, path)
        if (current(asked) && !state.buffers[path]) setBuffer(path, cleanBuffer(text))
      } catch (error) {
        if (current(asked)) set({ error: errorText(error) })
      } finally {
        if (current(asked)) set({ busy: false })
      }
    },

    /// Many files at once, read side by side and taken in together: one change for the whole set, however many.
    async openFiles(paths: readonly string[]) {
      if (!files || root === null) return
      const asked = generation
      const wanted = [...new Set(paths)].filter((path) => !state.buffers[path])
      if (wanted.length === 0) return
      const from = root
      const read = await Promise.all(
        wanted.map((path) =>
          files.read(from, path).then(
            (text) => ({ path, text }),
            () => null, // Unreadable: it stays without a buffer, as one `openFile` would leave it.
          ),
        ),
      )
      if (!current(asked)) return
      const buffers = { ...state.buffers }
      for (const answer of read) if (answer && !buffers[answer.path]) buffers[answer.path] = cleanBuffer(answer.text)
      set({ buffers })
    },

    edit(path: string, content: string) {
      const buffer = state.buffers[path]
      if (buffer) setBuffer(path, { ...buffer, content, dirty: true })
    },

    save,

    drop(path: string) {
      if (state.buffers[path]) setBuffer(path, null)
    },

    /// A file shared in a live session: the session writes it to disk, so its text here is never unsaved.
    followShared(path: string, content: string) {
      const buffer = state.buffers[path]
      if (buffer && (buffer.content !== content || buffer.dirty || buffer.conflictDisk !== null))
        setBuffer(path, cleanBuffer(content))
    },

    /// Reads every open file again, one at a time, and applies each answer to the buffer as it is then;
    /// `claim` takes the disk text of a file that something else (a live session) keeps in step.
    async checkExternal(claim?: (path: string, disk: string) => boolean) {
      if (!files || root === null) return
      const asked = generation
      for (const path of Object.keys(state.buffers)) {
        let disk: string
        try {
          disk = await files.read(root, path)
        } catch {
          continue
        }
        if (!current(asked)) return
        const buffer = state.buffers[path]
        if (!buffer || claim?.(path, disk) || disk === buffer.lastDisk || disk === buffer.conflictDisk) continue
        setBuffer(path, buffer.dirty ? { ...buffer, conflictDisk: disk } : cleanBuffer(disk))
      }
    },

    /// The user let the unsaved edits go: back to the newest disk text this buffer knows.
    discard(path: string) {
      const buffer = state.buffers[path]
      if (buffer?.dirty) setBuffer(path, cleanBuffer(buffer.conflictDisk ?? buffer.lastDisk))
    },

    /// Keeping my edits keeps the disk's change too where the two touch different lines.
    resolveConflict(path: string, choice: "disk" | "mine") {
      const buffer = state.buffers[path]
      if (buffer?.conflictDisk == null) return
      if (choice === "disk") return setBuffer(path, cleanBuffer(buffer.conflictDisk))
      const content = mergeEdits(buffer.lastDisk, buffer.content, buffer.conflictDisk) ?? buffer.content
      setBuffer(path, {
        content,
        dirty: content !== buffer.conflictDisk,
        lastDisk: buffer.conflictDisk,
        conflictDisk: null,
      })
    },

    /// A renamed file or folder takes its buffers along, unsaved edits and conflicts included.
    rename(from: string, to: string) {
      let moved = false
      const buffers: Record<string, FileBuffer> = {}
      for (const [path, buffer] of Object.entries(state.buffers)) {
        const target = movedPath(path, from, to)
        moved ||= target !== null
        buffers[target ?? path] = buffer
      }
      if (moved) set({ buffers })
    },

    /// Before a version is saved or restored: every dirty buffer written, refused while a conflict stands.
    async saveAllForSnapshot() {
      const paths = Object.keys(state.buffers)
      if (paths.some((path) => state.buffers[path].conflictDisk !== null)) throw new Error(CONFLICTS_BLOCK_RESTORE)
      await Promise.all(paths.filter((path) => state.buffers[path].dirty).map(save))
    },
  }
}

export const dirtyPaths = (state: FileBufferState) =>
  Object.keys(state.buffers).filter((path) => state.buffers[path].dirty)

/// Whether keeping a conflicting buffer's edits keeps the change on disk as well, rather than writing over it.
export const keepsBoth = (buffer: FileBuffer) =>
  buffer.conflictDisk !== null && mergeEdits(buffer.lastDisk, buffer.content, buffer.conflictDisk) !== null

export const hasConflicts = (state: FileBufferState) =>
  Object.values(state.buffers).some((buffer) => buffer.conflictDisk !== null)
