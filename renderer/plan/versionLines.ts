// Changed lines per file of one saved version, read at most six at a time and kept per folder and hash:
// a saved version never changes, so its diff is fetched once for the renderer's life.
import { parseUnifiedDiff } from "../core/project/unifiedDiff"
import type { FileLines } from "./activity"

export const MAX_DIFF_FETCHES = 6

export function createLimiter(limit: number) {
  let running = 0
  const waiting: (() => void)[] = []
  // A finished task hands its slot straight to the next waiting one, so `running` never drops below the limit
  // while tasks wait.
  const next = () => {
    const wake = waiting.shift()
    if (wake) wake()
    else running--
  }
  return async function run<T>(task: () => Promise<T>): Promise<T> {
    if (running >= limit) await new Promise<void>((resolve) => waiting.push(resolve))
    else running++
    try {
      return await task()
    } finally {
      next()
    }
  }
}

export type DiffReader = (root: string, hash: string) => Promise<string>

export function createVersionLines(read: DiffReader, limit = MAX_DIFF_FETCHES) {
  const run = createLimiter(limit)
  const cache = new Map<string, Promise<FileLines[]>>()
  return (root: string, hash: string): Promise<FileLines[]> => {
    const key = `${root}\u0000${hash}`
    let lines = cache.get(key)
    if (!lines) {
      lines = run(() => read(root, hash)).then((text) =>
        parseUnifiedDiff(text).map(({ path, added, removed }) => ({ path, added, removed })),
      )
      cache.set(key, lines)
      lines.catch(() => cache.delete(key)) // A failed read is tried again on the next reload.
    }
    return lines
  }
}
