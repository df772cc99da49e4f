// Joining a room that already holds a file replaces this window's text of it with the room's. Unsaved typing
// there is saved first, and then the whole project as the version "Before joining", so the user can get it back
// from the history; what cannot be kept that way is left out of the session, unsaved, for the user to resolve.
import { dirtyPaths, type FileBufferStore } from "../fileBuffers"

export const BEFORE_JOINING = "Before joining"

export type JoinKeeping = { kind: "kept"; paths: string[] } | { kind: "failed"; paths: string[]; error: string }

type Input = {
  store: FileBufferStore
  /** The room's text of a file, or undefined when the room does not hold it. */
  roomText: (path: string) => string | undefined
  saveVersion: (label: string) => Promise<unknown>
}

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export async function keepBeforeJoining({ store, roomText, saveVersion }: Input): Promise<JoinKeeping | null> {
  const replaced = () =>
    dirtyPaths(store.get()).filter((path) => {
      const room = roomText(path)
      return room !== undefined && room !== store.get().buffers[path].content
    })
  let paths = replaced()
  if (paths.length === 0) return null
  const saved = new Set<string>()
  try {
    // Typing that arrives during the writes is caught by the next round.
    for (let round = 0; paths.length > 0 && round < 3; round++) {
      await Promise.all(paths.map(store.save))
      for (const path of paths) saved.add(path)
      paths = replaced()
    }
    await saveVersion(BEFORE_JOINING)
    return { kind: "kept", paths: [...saved] }
  } catch (failure) {
    return { kind: "failed", paths: [...new Set([...saved, ...replaced()])], error: errorText(failure) }
  }
}
