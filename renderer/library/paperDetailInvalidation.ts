// A paper's details changed (its PDF was indexed or attached): whoever shows them fetches them again.

const listeners = new Map<string, Set<() => void>>()

export function invalidatePaperDetail(paperId: string) {
  for (const listener of [...(listeners.get(paperId) ?? [])]) listener()
}

export function onPaperDetailInvalidated(paperId: string, listener: () => void): () => void {
  const set = listeners.get(paperId) ?? new Set()
  listeners.set(paperId, set)
  set.add(listener)
  return () => {
    set.delete(listener)
    if (set.size === 0) listeners.delete(paperId)
  }
}
