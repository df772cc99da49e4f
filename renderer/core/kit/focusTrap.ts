// Keeps Tab inside the topmost open dialog and gives focus back to where it was when the dialog closes.
import { useEffect, useRef, type RefObject } from "react"

export const FOCUSABLE =
  'a[href], button:not([disabled]), textarea, input:not([disabled]), select, [tabindex]:not([tabindex="-1"])'

const openTraps: HTMLElement[] = [] // Innermost last: only it handles Tab.

export function useFocusTrap(container: RefObject<HTMLElement | null>): void {
  // Read while rendering: by the time effects run, an autoFocus control inside has already taken the focus.
  const opener = useRef<Element | null | undefined>(undefined)
  if (opener.current === undefined) opener.current = typeof document === "undefined" ? null : document.activeElement

  useEffect(() => {
    const element = container.current
    if (!element) return
    const previous = opener.current instanceof HTMLElement ? opener.current : null
    openTraps.push(element)
    const focusables = () => [...element.querySelectorAll<HTMLElement>(FOCUSABLE)]
    if (!element.contains(document.activeElement)) (focusables()[0] ?? element).focus()

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || openTraps[openTraps.length - 1] !== element) return
      const list = focusables()
      if (list.length === 0) {
        event.preventDefault()
        element.focus()
        return
      }
      const first = list[0]
      const last = list[list.length - 1]
      const active = document.activeElement
      const outside = !element.contains(active)
      if (event.shiftKey && (outside || active === first)) {
        event.preventDefault()
        last.focus()
      } else if (!event.shiftKey && (outside || active === last)) {
        event.preventDefault()
        first.focus()
      }
    }
    document.addEventListener("keydown", onKeyDown)
    return () => {
      document.removeEventListener("keydown", onKeyDown)
      openTraps.splice(openTraps.indexOf(element), 1)
      // Still in the page means a development remount, not a close: leave the focus where it is.
      if (!element.isConnected && previous?.isConnected) previous.focus()
    }
  }, [container])
}
