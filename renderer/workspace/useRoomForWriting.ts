// Keeps the writing column usable beside the output as the row narrows (the assistant opening, a smaller window):
// the sidebar folds first, then the output leaves the side.
import { useEffect, useRef, useState, type RefObject } from "react"
import { roomForWriting } from "./paneView"

/// Whether the output has to leave the side of the writing column for lack of room.
export function useRoomForWriting(row: RefObject<HTMLElement | null>, sidebarOpen: boolean, foldSidebar: () => void) {
  const [outputAway, setOutputAway] = useState(false)
  const latest = useRef({ sidebarOpen, foldSidebar })
  latest.current = { sidebarOpen, foldSidebar }
  const was = useRef({ width: Number.POSITIVE_INFINITY, sidebarOpen })

  useEffect(() => {
    const element = row.current
    if (!element || typeof ResizeObserver === "undefined") return
    const check = () => {
      const width = element.clientWidth
      const { sidebarOpen: open, foldSidebar: fold } = latest.current
      const step = roomForWriting(width, was.current, open)
      was.current = { width, sidebarOpen: open }
      if (step === "fold-sidebar") fold()
      setOutputAway(step === "output-away")
    }
    const observer = new ResizeObserver(check)
    observer.observe(element)
    return () => observer.disconnect()
  }, [row])
  return outputAway
}
