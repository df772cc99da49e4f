// The legacy per-paper record in local storage ("fenk.ref.<id>": {read, tags}); read, never written.

export type PaperLocalState = { read: boolean; tags: string[] }

export function readPaperLocalState(id: string): PaperLocalState {
  try {
    const stored = globalThis.localStorage?.getItem("fenk.ref." + id)
    if (!stored) return { read: false, tags: [] }
    const value: any = JSON.parse(stored)
    if (!value || typeof value !== "object") return { read: false, tags: [] }
    return {
      read: Boolean(value.read),
      tags: Array.isArray(value.tags) ? value.tags.filter((t: unknown): t is string => typeof t === "string") : [],
    }
  } catch {
    return { read: false, tags: [] }
  }
}
