import { vi } from "vitest"

/// jsdom lays nothing out and has no ResizeObserver; lists that follow their content only need to be able to observe.
export function stubResizeObserver() {
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      disconnect() {}
    },
  )
}
