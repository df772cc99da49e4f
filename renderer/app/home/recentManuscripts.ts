// Manuscript ids in the order the user last opened them, and how the home screen lists them.
import { readText, writeText } from "../../core/stores/storage"

export const RECENT_MANUSCRIPTS_KEY = "wq.recentManuscripts"
export const RECENT_MANUSCRIPTS_LIMIT = 50
export const HOME_RECENT_COUNT = 6

export function readRecentManuscripts(): string[] {
  try {
    const stored: unknown = JSON.parse(readText(RECENT_MANUSCRIPTS_KEY) ?? "[]")
    return Array.isArray(stored) ? stored.filter((id): id is string => typeof id === "string") : []
  } catch {
    return []
  }
}

export function recordRecentManuscript(id: string): void {
  if (!id) return
  const list = [id, ...readRecentManuscripts().filter((other) => other !== id)].slice(0, RECENT_MANUSCRIPTS_LIMIT)
  writeText(RECENT_MANUSCRIPTS_KEY, JSON.stringify(list))
}

/// Recently opened first; the never-opened keep the manuscript list's order after them.
export function byRecentUse<T extends { id: string }>(manuscripts: readonly T[], recent: readonly string[]): T[] {
  const rank = (id: string) => {
    const at = recent.indexOf(id)
    return at < 0 ? recent.length : at
  }
  return [...manuscripts].sort((a, b) => rank(a.id) - rank(b.id))
}

/// The folder that holds a project, short: "/Users/ada/Papers/thesis/" reads "~/Papers".
export function parentFolderLabel(root: string): string {
  const trimmed = root.replace(/[/\\]+$/, "")
  if (!trimmed) return "/"
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"))
  if (cut <= 0) return "/"
  return trimmed.slice(0, cut).replace(/^\/(Users|home)\/[^/]+/, "~")
}
