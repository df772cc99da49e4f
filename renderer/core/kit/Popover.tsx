import { useEffect, useRef, type CSSProperties, type ReactNode, type RefObject } from "react"
import { popoverAtPoint, type PopoverPlacement } from "./geometry"
import { pageViewport } from "./pageSpace"

type PopoverProps = {
  onClose: () => void
  closeOnEscape?: boolean
  /// A press inside this element (usually the trigger's area) is not "outside": the trigger's own click toggles.
  insideRef?: RefObject<HTMLElement | null>
  anchorClassName?: string
  /// In page pixels: convert a pointer's position with `pagePoint`.
  point?: { x: number; y: number }
  placement?: PopoverPlacement
  width?: number
  estHeight?: number
  radius?: "control" | "card"
  padding?: "none" | "xs" | "sm"
  shadow?: "lg" | "xl"
  role?: string
  ariaLabel?: string
  children?: ReactNode
}

/// A floating card: fixed at a point (kept inside the window), or placed under its anchor by a class.
export function Popover({
  onClose,
  closeOnEscape = false,
  insideRef,
  anchorClassName,
  point,
  placement = "below",
  width,
  estHeight = 8,
  radius = "card",
  padding = "none",
  shadow = "lg",
  role,
  ariaLabel,
  children,
}: PopoverProps) {
  const element = useRef<HTMLDivElement>(null)
  const close = useRef(onClose)
  close.current = onClose

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node
      if (!element.current?.contains(target) && !insideRef?.current?.contains(target)) close.current()
    }
    // Escape closes the popover and nothing else: heard before the page's own keys (a list's Escape clears its
    // selection), and kept from them.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return
      event.stopPropagation()
      close.current()
    }
    document.addEventListener("mousedown", onMouseDown)
    if (closeOnEscape) document.addEventListener("keydown", onKeyDown, true)
    return () => {
      document.removeEventListener("mousedown", onMouseDown)
      document.removeEventListener("keydown", onKeyDown, true)
    }
  }, [closeOnEscape, insideRef])

  const style: CSSProperties = {
    width,
    borderRadius: `var(--radius-${radius})`,
    padding: padding === "none" ? 0 : `var(--spacing-${padding})`,
    boxShadow: `var(--shadow-${shadow})`,
  }
  if (point) {
    Object.assign(style, { position: "fixed" }, popoverAtPoint(point, placement, width ?? 0, estHeight, pageViewport()))
  }
  const anchored = !point && (placement === "above" ? "kit-popover--above" : "kit-popover--below")
  const classes = ["kit-popover", anchored, !point && anchorClassName]
  return (
    <div ref={element} role={role} aria-label={ariaLabel} className={classes.filter(Boolean).join(" ")} style={style}>
      {children}
    </div>
  )
}
