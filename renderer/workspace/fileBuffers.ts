// The open files of one project in memory: loaded from disk, edited, written back only on save, and checked
// against the disk when something else may have written (the engine, the assistant, git, other programs).
//
//   clean ──edit──▶ dirty ──save──▶ clean          a disk change to a clean buffer replaces it silently;
//     ▲               │                             to a dirty one it is kept aside as `conflictDisk` until
//     └─load disk─────┴── conflict ◀─disk change    the user loads it or keeps their edits.
import type { ProjectBridge } from "../core/project/projectBridge"
import { diskText, heldText, type HeldText } from "./lineEnds"
import { mergeEdits } from "./mergeEdits"
import { movedPath } from "./workspaceTabs"

export type FileBuffer = {
  content: string
  dirty: boolean
  lastDisk: string
  conflictDisk: string | null
  /// Another program moved or deleted the file: a save would make it again, so none happens until the user asks.
  missing?: true
}

export type FileBufferState = { buffers: Readonly<Record<string, FileBuffer>>; busy: boolean; error: string | null }

export type BufferFiles = Pick<ProjectBridge, "read" | "write">

/// How the engine refuses a save whose file is no longer the text the buffer was loaded from.
export const CHANGED_ON_DISK = "file changed on disk"
export const MOVED_ON_DISK = "file was moved or deleted on disk"
const isMissing = (error: unknown) =>
  /file not found|No such file or directory|moved or deleted on disk/.test(errorText(error))

/// The SHA-256 of the text as the engine hashes a file's bytes.
export async function textSha256(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text))
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("")
}

export type FileBufferStore = ReturnType<typeof createFileBufferStore>

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error))

const cleanBuffer = (text: string): FileBuffer => ({ content: text, dirty: false, lastDisk: text, conflictDisk: null })

export const CONFLICTS_BLOCK_RESTORE = "Resolve disk conflicts before saving or restoring a version."

/// While keys come, the text of a buffer already unsaved changes without telling the window each time: what shows it
/// (the outline, the assembled manuscript) follows once typing pauses this long, and at least this often.
export const TYPING_QUIET_MS = 200
export const TYPING_LONGEST_MS = 1000

export function createFileBufferStore(files: BufferFiles | null, onWritten?: (root: string, path: string) => void) {
  let state: FileBufferState = { buffers: {}, busy: false, error: null }
  let root: string | null = null
  // Bumped on every root change, so answers for the previous project are dropped.
  let generation = 0
  const listeners = new Set<() => void>()
  let quiet: ReturnType<typeof setTimeout> | undefined
  let longest: ReturnType<typeof setTimeout> | undefined
  // The files with CR LF line ends, as last read or written: edited with LF ends, as an editor holds its text (an
  // offset in the editor is one in the buffer, where a CR would shift every line after it), and written back with
  // each line's own.
  const crLfFiles = new Map<string, HeldText>()
  const remember = (path: string, held: HeldText) => {
    if (held.crLf === null) crLfFiles.delete(path)
    else crLfFiles.set(path, held)
    return held.text
  }
  const readText = async (bridge: BufferFiles, from: string, path: string) =>
    remember(path, heldText(await bridge.read(from, path)))
  const toDisk = (path: string, text: string) => {
    const held = crLfFiles.get(path)
    return held ? diskText(text, held) : text
  }

  const notify = () => {
    clearTimeout(quiet)
    clearTimeout(longest)
    quiet = longest = undefined
    for (const listener of [...listeners]) listener()
  }
  // Re-rendering the window on every key made typing lag behind the keys on a busy machine.
  const notifyWhenTypingPauses = () => {
    clearTimeout(quiet)
    quiet = setTimeout(notify, TYPING_QUIET_MS)
    longest ??= setTimeout(notify, TYPING_LONGEST_MS)
  }
  const set = (next: Partial<FileBufferState>) => {
    state = { ...state, ...next }
    notify()
  }
  const setBuffer = (path: string, buffer: FileBuffer | null) => {
    const buffers = { ...state.buffers }
    if (buffer) buffers[path] = buffer
    else delete buffers[path]
    set({ buffers })
  }
  const current = (asked: number) => asked === generation && root !== null

  /// Writes the buffer, only over the text it was loaded from: a change another program made since, or a file it
  /// moved away, stops the save and is shown instead. The disk then holds what was written whatever was typed
  /// meanwhile; the buffer stays dirty only if its text moved on during the write. `again` writes a file that was
  /// moved or deleted, at the user's word.
  async function save(path: string, { again = false }: { again?: boolean } = {}) {
    const buffer = state.buffers[path]
    if (!files || root === null || !buffer?.dirty) return
    if (buffer.missing && !again) throw new Error(MOVED_ON_DISK)
    const asked = generation
    const savedRoot = root
    const written = buffer.content
    try {
      const expected = buffer.missing ? undefined : await textSha256(toDisk(path, buffer.lastDisk))
      const disk = toDisk(path, written)
      await files.write(savedRoot, path, disk, expected)
      remember(path, heldText(disk))
    } catch (error) {
      if (current(asked)) {
        set({ error: errorText(error) })
        await showRefusal(asked, path, error)
      }
      throw error
    }
    onWritten?.(savedRoot, path)
    const now = state.buffers[path]
    if (!current(asked) || !now) return
    setBuffer(path, { content: now.content, dirty: now.content !== written, lastDisk: written, conflictDisk: null })
  }

  /// A save the engine refused because the disk moved on: the disk's text becomes the conflict, or the buffer says
  /// its file is gone.
  async function showRefusal(asked: number, path: string, error: unknown) {
    const text = errorText(error)
    if (!files || root === null || (!text.includes(CHANGED_ON_DISK) && !text.includes(MOVED_ON_DISK))) return
    let disk: string | null
    try {
      disk = await readText(files, root, path)
    } catch (readError) {
      if (!isMissing(readError)) return
      disk = null
    }
    if (current(asked)) applyDisk(path, disk)
  }

  /// The disk's text as one check read it, or null for a file that is no longer there.
  function applyDisk(path: string, disk: string | null) {
    const buffer = state.buffers[path]
    if (!buffer) return
    if (disk === null) {
      if (!buffer.missing) setBuffer(path, { ...buffer, missing: true })
      return
    }
    const { missing: _back, ...present } = buffer
    if (disk === buffer.conflictDisk) {
      if (buffer.missing) setBuffer(path, present)
      return
    }
    // The other program took its change back (a checkout there and back): a conflict stands until it is resolved,
    // now against the text on disk, so "Load disk version" loads no text gone from disk.
    if (disk === buffer.lastDisk) {
      if (buffer.missing || buffer.conflictDisk !== null)
        setBuffer(path, { ...present, conflictDisk: buffer.conflictDisk === null ? null : disk })
      return
    }
    setBuffer(path, buffer.dirty ? { ...present, conflictDisk: disk } : cleanBuffer(disk))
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
      crLfFiles.clear()
      set({ buffers: {}, busy: false, error: null })
    },

    async openFile(path: string) {
      if (!files || root === null || state.buffers[path]) return
      const asked = generation
      set({ busy: true, error: null })
      try {
        const text = await readText(files, root, path)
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
          readText(files, from, path).then(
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

    /// Tells the listeners now of keys they have not heard of yet.
    flushTyping() {
      if (quiet !== undefined) notify()
    },

    /// The text as typed: `get` has it at once; the listeners hear of it at once when the buffer becomes unsaved,
    /// else when typing pauses (or `flushTyping`).
    edit(path: string, content: string) {
      const buffer = state.buffers[path]
      if (!buffer) return
      if (!buffer.dirty) return setBuffer(path, { ...buffer, content, dirty: true })
      state = { ...state, buffers: { ...state.buffers, [path]: { ...buffer, content } } }
      notifyWhenTypingPauses()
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

    /// Reads the open files again (`only` those among them), one at a time, and applies each answer to the buffer
    /// as it is then; a file that is gone marks its buffer. `claim` takes the disk text of a file that something
    /// else (a live session) keeps in step.
    async checkExternal(claim?: (path: string, disk: string) => boolean, only?: readonly string[]) {
      if (!files || root === null) return
      const asked = generation
      const paths = Object.keys(state.buffers).filter((path) => !only || only.includes(path))
      for (const path of paths) {
        let disk: string | null
        try {
          disk = await readText(files, root, path)
        } catch (error) {
          if (!isMissing(error)) continue
          disk = null
        }
        if (!current(asked)) return
        if (disk !== null && state.buffers[path] && claim?.(path, disk)) continue
        applyDisk(path, disk)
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
        const held = crLfFiles.get(path)
        if (target !== null && held && crLfFiles.delete(path)) crLfFiles.set(target, held)
      }
      if (moved) set({ buffers })
    },

    /// Before a version is saved or restored: every dirty buffer written, refused while a conflict stands.
    async saveAllForSnapshot() {
      const paths = Object.keys(state.buffers)
      if (paths.some((path) => state.buffers[path].conflictDisk !== null)) throw new Error(CONFLICTS_BLOCK_RESTORE)
      await Promise.all(paths.filter((path) => state.buffers[path].dirty).map((path) => save(path)))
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
