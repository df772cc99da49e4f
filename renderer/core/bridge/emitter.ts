export type Emitter<T> = {
  emit(value: T): void
  subscribe(handler: (value: T) => void): () => void
}

/// A set of handlers called in the order they were added; a handler added or removed during an emit
/// does not change that emit.
export function createEmitter<T>(): Emitter<T> {
  const handlers = new Set<(value: T) => void>()
  return {
    emit(value) {
      for (const handler of [...handlers]) handler(value)
    },
    subscribe(handler) {
      handlers.add(handler)
      return () => void handlers.delete(handler)
    },
  }
}
