// Keeps Tab inside the topmost open dialog and gives focus back to where it was when the dialog closes.
import { useEffect, type RefObject } from "react"

export const FOCUSABLE =
  'a[href], button:not([disabled]), textarea, input:not([disabled]), select, [tabindex]:not([tabindex="-1"])'

const openTraps: HTMLElement[] = [] // Innermost last: only it handles Tab.

export function useFocusTrap(container: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = container.current
    if (!element) return
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null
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
      if (previous?.isConnected) previous.focus()
    }
  }, [container])
}
