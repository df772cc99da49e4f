import {
  cloneElement,
  isValidElement,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type PointerEvent,
  type ReactElement,
  type Ref,
} from "react"
import { createPortal } from "react-dom"
import { elementHasName } from "./accessibleName"
import { tooltipPosition, type Box, type TooltipSide } from "./geometry"
import { pageBox, pageViewport } from "./pageSpace"
import { formatShortcut } from "./shortcuts"

type TooltipProps = {
  label: string
  side?: TooltipSide
  delay?: number
  disabled?: boolean
  /// A combo shown as a key cap after the label.
  shortcut?: string
  children: ReactElement
}

type ChildProps = {
  ref?: Ref<HTMLElement>
  onPointerEnter?: (event: PointerEvent<HTMLElement>) => void
  onPointerLeave?: (event: PointerEvent<HTMLElement>) => void
  onPointerDown?: (event: PointerEvent<HTMLElement>) => void
  onFocus?: (event: FocusEvent<HTMLElement>) => void
  onBlur?: (event: FocusEvent<HTMLElement>) => void
}

const isFocusVisible = (element: Element) => {
  try {
    return element.matches(":focus-visible")
  } catch {
    return true // An engine without the selector: keyboard and pointer focus look alike, so show it.
  }
}

export function Tooltip({ label, side = "top", delay = 150, disabled, shortcut, children }: TooltipProps) {
  const [anchor, setAnchor] = useState<Box | null>(null)
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined)
  const node = useRef<HTMLElement | null>(null)
  const id = useId()
  useEffect(() => () => clearTimeout(timer.current), [])
  // Turned off while shown (the menu its button opened took over): it would come back where it was once turned on
  // again, long after the pointer left.
  useEffect(() => {
    if (!disabled) return
    clearTimeout(timer.current)
    setAnchor(null)
  }, [disabled])

  if (disabled || !label || !isValidElement<ChildProps>(children)) return children

  const show = () => {
    clearTimeout(timer.current)
    timer.current = setTimeout(() => node.current && setAnchor(pageBox(node.current.getBoundingClientRect())), delay)
  }
  const hide = () => {
    clearTimeout(timer.current)
    setAnchor(null)
  }
  const own = children.props
  const named = elementHasName(children)
  const setNode = (element: HTMLElement | null) => {
    node.current = element
    if (typeof own.ref === "function") own.ref(element)
    else if (own.ref) (own.ref as { current: HTMLElement | null }).current = element
  }

  return (
    <>
      {cloneElement(children, {
        ref: setNode,
        // Only set what is missing: an explicit undefined would wipe the child's own name.
        ...(named ? (anchor ? { "aria-describedby": id } : {}) : { "aria-label": label }),
        onPointerEnter: (event: PointerEvent<HTMLElement>) => {
          own.onPointerEnter?.(event)
          show()
        },
        onPointerLeave: (event: PointerEvent<HTMLElement>) => {
          own.onPointerLeave?.(event)
          hide()
        },
        onPointerDown: (event: PointerEvent<HTMLElement>) => {
          own.onPointerDown?.(event)
          hide()
        },
        onFocus: (event: FocusEvent<HTMLElement>) => {
          own.onFocus?.(event)
          if (isFocusVisible(event.currentTarget)) show()
        },
        onBlur: (event: FocusEvent<HTMLElement>) => {
          own.onBlur?.(event)
          hide()
        },
      } as ChildProps & Record<string, unknown>)}
      {anchor &&
        createPortal(
          <TooltipLayer id={id} anchor={anchor} side={side} label={label} shortcut={shortcut} />,
          document.body,
        )}
    </>
  )
}

type LayerProps = { id: string; anchor: Box; side: TooltipSide; label: string; shortcut?: string }

function TooltipLayer({ id, anchor, side, label, shortcut }: LayerProps) {
  const layer = useRef<HTMLDivElement>(null)
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null)
  useLayoutEffect(() => {
    if (!layer.current) return
    const box = pageBox(layer.current.getBoundingClientRect())
    setPlace(tooltipPosition(anchor, { width: box.width, height: box.height }, side, pageViewport()))
  }, [anchor, side, label])
  return (
    <div
      ref={layer}
      id={id}
      role="tooltip"
      className={place ? "kit-tooltip kit-tooltip--shown" : "kit-tooltip"}
      style={place ? { left: place.left, top: place.top } : { left: 0, top: 0, visibility: "hidden" }}
    >
      {label}
      {shortcut && <kbd className="kit-tooltip__keys">{formatShortcut(shortcut)}</kbd>}
    </div>
  )
}
