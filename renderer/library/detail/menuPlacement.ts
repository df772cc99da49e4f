// Where the detail pane's menus open: above their button when it sits in the window's lower half, else
// 4 px below it; never taller than 60% of the window, scrolling beyond.
import { pagePoint, pageViewport, type PopoverPlacement } from "../../core/kit"

/// `height` places the menu, from an estimate of its rows; `maxHeight` is what its content may fill before it scrolls.
export type MenuPlace = {
  point: { x: number; y: number }
  placement: PopoverPlacement
  height: number
  maxHeight: number
}

export function menuPlace(button: DOMRect, width: number, estHeight: number, alignRight = false): MenuPlace {
  const topLeft = pagePoint({ clientX: alignRight ? button.right : button.left, clientY: button.top })
  const bottom = pagePoint({ clientX: 0, clientY: button.bottom }).y
  const view = pageViewport()
  const maxHeight = view.height * 0.6
  const height = Math.min(estHeight, maxHeight)
  const above = topLeft.y > view.height / 2
  const x = Math.max(0, alignRight ? topLeft.x - width : topLeft.x)
  return above
    ? { point: { x, y: topLeft.y }, placement: "above", height, maxHeight }
    : { point: { x, y: bottom }, placement: "below", height, maxHeight }
}
