// Room for a frame's two side panels. When the frame is too narrow for both at their smallest and the centre's
// reserve (a small window, a large page zoom), one of them yields: it shows as its rail until there is room again,
// and the one the user opened or expanded last keeps its place. Nothing is closed: the panels' own state stays.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react"
import type { PanelSide } from "./geometry"
import { SIDE_PANEL_WIDTHS } from "./panelEvents"

type PanelRoom = {
  yielding: PanelSide | null
  /// What the centre keeps for itself, in page pixels: the panels narrow, then one yields, before it goes below.
  reserve: number
  /// A panel says whether it is open; opening makes it the one that keeps its place.
  report: (side: PanelSide, open: boolean) => void
  /// The yielding panel's rail was expanded: it takes the place, the other yields.
  claim: (side: PanelSide) => void
}

const PanelRoomContext = createContext<PanelRoom>({
  yielding: null,
  reserve: SIDE_PANEL_WIDTHS.reserve,
  report: () => {},
  claim: () => {},
})

export const usePanelRoom = () => useContext(PanelRoomContext)

/// Whether a frame of `width` page pixels holds both panels at their smallest beside the centre's reserve.
export const roomForBothPanels = (width: number, reserve: number = SIDE_PANEL_WIDTHS.reserve) =>
  width === 0 || width >= SIDE_PANEL_WIDTHS.left.min + SIDE_PANEL_WIDTHS.right.min + reserve

/// Measures `row` (the frame's row of panels and centre) and hands its panels the room rule. A screen whose centre
/// gives way column by column gives the width it needs for all of them as `reserve`.
export function PanelRoomProvider({
  row,
  reserve = SIDE_PANEL_WIDTHS.reserve,
  children,
}: {
  row: () => HTMLElement | null
  reserve?: number
  children: ReactNode
}) {
  const [roomy, setRoomy] = useState(true)
  const [open, setOpen] = useState<{ left: boolean; right: boolean; last: PanelSide }>({
    left: false,
    right: false,
    last: "right",
  })
  const rowRef = useRef(row)
  rowRef.current = row

  useEffect(() => {
    const element = rowRef.current()
    if (!element || typeof ResizeObserver === "undefined") return
    const measure = () => setRoomy(roomForBothPanels(element.clientWidth, reserve))
    measure()
    const observer = new ResizeObserver(measure)
    observer.observe(element)
    return () => observer.disconnect()
  }, [reserve])

  const report = useCallback((side: PanelSide, isOpen: boolean) => {
    setOpen((was) =>
      was[side] === isOpen
        ? was
        : { ...was, [side]: isOpen, last: isOpen ? side : was.last === side ? other(side) : was.last },
    )
  }, [])
  const claim = useCallback((side: PanelSide) => setOpen((was) => ({ ...was, last: side })), [])
  const yielding = !roomy && open.left && open.right ? other(open.last) : null

  return <PanelRoomContext.Provider value={{ yielding, reserve, report, claim }}>{children}</PanelRoomContext.Provider>
}

const other = (side: PanelSide): PanelSide => (side === "left" ? "right" : "left")
