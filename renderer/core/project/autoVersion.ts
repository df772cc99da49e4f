// One automatic version per burst of saves: each write to a root restarts that root's timer.

export const AUTO_VERSION_DELAY_MS = 1500

export type AutoVersionScheduler = {
  schedule(root: string): void
  cancel(root: string): void
}

export function createAutoVersionScheduler(saveAuto: (root: string) => Promise<unknown>): AutoVersionScheduler {
  const pending = new Map<string, ReturnType<typeof setTimeout>>()
  const cancel = (root: string) => {
    const timer = pending.get(root)
    if (timer === undefined) return
    clearTimeout(timer)
    pending.delete(root)
  }
  return {
    schedule(root) {
      cancel(root)
      const timer = setTimeout(() => {
        pending.delete(root)
        // A save with nothing to commit, or a failure, is the shell's business: nothing to show here.
        saveAuto(root).catch(() => {})
      }, AUTO_VERSION_DELAY_MS)
      pending.set(root, timer)
    },
    cancel,
  }
}
