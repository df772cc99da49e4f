import { useEffect, useRef } from "react"
import { isTextEntry, type Shortcut } from "../core/kit"
import { pageShortcutFor } from "./appShortcuts"
import { zoomCommand, type ZoomCommand } from "./pageZoom"

const KEYPAD_ZOOM: Record<string, ZoomCommand> = {
  NumpadAdd: "zoom-in",
  NumpadSubtract: "zoom-out",
  Numpad0: "zoom-reset",
}

/// The zoom keys: Ctrl with "=" or "+", "-", "0", on the main keys or the keypad. Inside the shell the View menu
/// takes Ctrl+=, Ctrl+- and Ctrl+0 before the page sees them; "+" (Shift+= on most keyboards) and the keypad's
/// keys are other keys to it, and reach the page.
export function zoomFor(event: KeyboardEvent, inShell: boolean): ZoomCommand | undefined {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return undefined
  const keypad = KEYPAD_ZOOM[event.code]
  if (keypad) return keypad
  if (event.key === "+") return "zoom-in"
  if (inShell && event.ctrlKey) return undefined
  if (event.key === "=") return "zoom-in"
  if (event.key === "-") return "zoom-out"
  if (event.key === "0") return "zoom-reset"
  return undefined
}

/// Ctrl+Z and Ctrl+Shift+Z in a text field, inside the shell: the web view keeps a field's history but binds no key to
/// it, and the menu bar only shows those keys, leaving them to the editors that keep their own history.
export function fieldHistoryFor(event: KeyboardEvent, inShell: boolean): "undo" | "redo" | undefined {
  if (!inShell || event.defaultPrevented || !event.ctrlKey || event.altKey || event.metaKey) return undefined
  if (event.key.toLowerCase() !== "z" && event.code !== "KeyZ") return undefined
  if (!isTextEntry(event.target)) return undefined
  return event.shiftKey ? "redo" : "undo"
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
      const history = fieldHistoryFor(event, inShell)
      if (history) {
        event.preventDefault()
        document.execCommand(history) // Fires the field's input event, as typing does.
        return
      }
      const zoom = zoomFor(event, inShell)
      if (!zoom) return
      event.preventDefault()
      zoomCommand(zoom)
    }
    window.addEventListener("keydown", onKeyDown)
    return () => window.removeEventListener("keydown", onKeyDown)
  }, [inShell])
}
