import type { Emitter } from "./emitter"

export const RESUME_TICK_MS = 30000
export const RESUME_GAP_MS = 90000

/// Timers stop while the machine sleeps, so a tick arriving long after the previous one means it woke up.
export function startResumeDetector(emitter: Emitter<"resume">, now: () => number = Date.now) {
  let last = now()
  setInterval(() => {
    const tick = now()
    if (tick - last > RESUME_GAP_MS) emitter.emit("resume")
    last = tick
  }, RESUME_TICK_MS)
}
