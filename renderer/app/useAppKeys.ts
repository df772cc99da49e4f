import { useEffect, useRef } from "react"
import type { Shortcut } from "../core/kit"
import { pageShortcutFor } from "./appShortcuts"
import { zoomCommand, type ZoomCommand } from "./pageZoom"

// The View menu's zoom keys, for a page running without the shell's menu bar.
function zoomFor(event: KeyboardEvent): ZoomCommand | undefined {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return undefined
  if (event.key === "=" || event.key === "+") return "zoom-in"
  if (event.key === "-") return "zoom-out"
  if (event.key === "0") return "zoom-reset"
  return undefined
}

/// The app's shortcuts on one window listener. Inside the shell the menu bar owns the Control combos.
export function useAppKeys(shortcuts: readonly Shortcut[], inShell: boolean): void {
  const latest = useRef(shortcuts)
  latest.current = shortcuts
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = pageShortcutFor(latest.current, event, inShell)
      if (shortcut) {
        event.preventDefault()
        shortcut.run()
        return
      }
      const zoom = inShell && event.ctrlKey ? undefined : zoomFor(event)
      if (!zoom) return
      event.preventDefault()
      zoomCommand(zoom)
    }
    window.addEventListener("keydown", onKeyDown)
    return () => window.removeEventListener("keydown", onKeyDown)
  }, [inShell])
}
