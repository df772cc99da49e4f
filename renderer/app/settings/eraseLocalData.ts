// "Delete all local data": first the saves still under way finish, so none lands after the erase; then the
// engine's data, the stored PDFs, the list of opened folders, this page's own records and what the web view keeps of
// them on disk, then a fresh page. Each step starts only after the one before it succeeded.

/// The prefixes of every local-storage record the renderer writes.
const LOCAL_PREFIXES = ["fenk.", "fenk:", "wq."]

export const isLocalRecord = (key: string) => LOCAL_PREFIXES.some((prefix) => key.startsWith(prefix))

export function removeLocalRecords(storage: Storage): void {
  const keys: string[] = []
  for (let index = 0; index < storage.length; index++) {
    const key = storage.key(index)
    if (key !== null && isLocalRecord(key)) keys.push(key)
  }
  for (const key of keys) storage.removeItem(key)
}

/// The page's own reload, as an object member so tests can watch it.
export const page = { reload: () => window.location.reload() }

export type EraseSteps = {
  /** Saves that fail here are of text being erased: they do not stop the erase. */
  finishSaves?: () => Promise<unknown>
  resetEngine: () => Promise<unknown>
  clearStore?: () => Promise<unknown>
  forgetFolders?: () => Promise<unknown>
  removeLocalRecords: () => void
  clearWebData?: () => Promise<unknown>
  reload: () => void
}

export async function eraseLocalData(steps: EraseSteps): Promise<void> {
  await steps.finishSaves?.()
  await steps.resetEngine()
  await steps.clearStore?.()
  await steps.forgetFolders?.()
  steps.removeLocalRecords()
  await steps.clearWebData?.()
  steps.reload()
}

export const deleteFailedText = (error: unknown) =>
  "Delete failed: " + (error instanceof Error ? error.message : String(error))
