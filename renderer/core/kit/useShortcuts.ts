import { useEffect, useRef } from "react"
import { shortcutFor, type Shortcut } from "./shortcuts"

/// One key-down listener on the window for a list of shortcuts; the list may change on every render.
export function useShortcuts(shortcuts: readonly Shortcut[]): void {
  const latest = useRef(shortcuts)
  latest.current = shortcuts
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = shortcutFor(latest.current, event)
      if (!shortcut) return
      event.preventDefault()
      shortcut.run()
    }
    window.addEventListener("keydown", onKeyDown)
    return () => window.removeEventListener("keydown", onKeyDown)
  }, [])
}
