// Local storage that never throws: a missing key, a refused read or no storage at all reads as null,
// and a refused write is dropped, so the running page keeps working from memory.

export function readText(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null
  } catch {
    return null
  }
}

export function writeText(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value)
  } catch {
    // Quota exceeded or storage disabled: memory already holds the value.
  }
}
