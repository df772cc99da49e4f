// Keys typed just before a quit may still be on their way to the page: the shell hands them over one at a time, and
// a busy page falls behind a fast typist. A quit waits until they stop coming, so their text is there to be saved.

/// Quiet this long after the last key or input event means the shell has handed over every key it had.
export const INPUT_QUIET_MS = 120
/// A typist who keeps going does not hold the quit longer than this.
export const INPUT_WAIT_LIMIT_MS = 1500

const INPUT_EVENTS = ["keydown", "keyup", "beforeinput", "input", "compositionend"] as const

export function inputSettled(
  target: EventTarget = window,
  quietMs = INPUT_QUIET_MS,
  limitMs = INPUT_WAIT_LIMIT_MS,
): Promise<void> {
  return new Promise((settled) => {
    let quiet: ReturnType<typeof setTimeout>
    const finish = () => {
      clearTimeout(quiet)
      clearTimeout(limit)
      for (const name of INPUT_EVENTS) target.removeEventListener(name, restart, true)
      settled()
    }
    const restart = () => {
      clearTimeout(quiet)
      quiet = setTimeout(finish, quietMs)
    }
    const limit = setTimeout(finish, limitMs)
    for (const name of INPUT_EVENTS) target.addEventListener(name, restart, true)
    restart()
  })
}
