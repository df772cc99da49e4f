// Joining a room that already holds a file replaces this window's text of it with the room's. Unsaved typing
// there is saved first, and then the whole project as the version "Before joining", so the user can get it back
// from the history; what cannot be kept that way is left out of the session, unsaved, for the user to resolve.
// A file whose disk copy changed under the typing is never saved over: that would lose the other program's text.
import { dirtyPaths, type FileBufferStore } from "../fileBuffers"

export const BEFORE_JOINING = "Before joining"

/// `conflicts`: files left out because their disk copy changed under the typing.
export type JoinKeeping =
  | { kind: "kept"; paths: string[]; conflicts: string[] }
  | { kind: "failed"; paths: string[]; error: string; conflicts: string[] }

type Input = {
  store: FileBufferStore
  /** The room's text of a file, or undefined when the room does not hold it. */
  roomText: (path: string) => string | undefined
  saveVersion: (label: string) => Promise<unknown>
}

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export async function keepBeforeJoining({ store, roomText, saveVersion }: Input): Promise<JoinKeeping | null> {
  const conflicts = new Set<string>()
  const replaced = () => {
    const paths = dirtyPaths(store.get()).filter((path) => {
      const room = roomText(path)
      return room !== undefined && room !== store.get().buffers[path].content
    })
    for (const path of paths) if (store.get().buffers[path].conflictDisk !== null) conflicts.add(path)
    return paths.filter((path) => !conflicts.has(path))
  }
  let paths = replaced()
  if (paths.length === 0) return conflicts.size === 0 ? null : { kind: "kept", paths: [], conflicts: [...conflicts] }
  const saved = new Set<string>()
  try {
    // Typing that arrives during the writes is caught by the next round.
    for (let round = 0; paths.length > 0 && round < 3; round++) {
      await Promise.all(paths.map((path) => store.save(path)))
      for (const path of paths) saved.add(path)
      paths = replaced()
    }
    await saveVersion(BEFORE_JOINING)
    return { kind: "kept", paths: [...saved], conflicts: [...conflicts] }
  } catch (failure) {
    const unkept = [...new Set([...saved, ...replaced()])]
    return { kind: "failed", paths: unkept, error: errorText(failure), conflicts: [...conflicts] }
  }
}
