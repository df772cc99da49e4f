// Keeps the writing column usable beside the output as the row narrows (the assistant opening, a smaller window):
// the sidebar folds first, then the output leaves the side. Nothing changes while no output shows beside the text.
import { useEffect, useRef, useState, type RefObject } from "react"
import { roomForWriting } from "./paneView"

/// Whether the output beside the writing column (`beside`) has to leave it for lack of room.
export function useRoomForWriting(
  row: RefObject<HTMLElement | null>,
  beside: boolean,
  sidebarOpen: boolean,
  foldSidebar: () => void,
) {
  const [outputAway, setOutputAway] = useState(false)
  const latest = useRef({ sidebarOpen, foldSidebar })
  latest.current = { sidebarOpen, foldSidebar }

  useEffect(() => {
    const element = row.current
    if (!beside || !element || typeof ResizeObserver === "undefined") return setOutputAway(false)
    // The output just came beside the text: a row already too narrow folds an open sidebar too.
    let was = { width: Number.POSITIVE_INFINITY, sidebarOpen: latest.current.sidebarOpen }
    const check = () => {
      const width = element.clientWidth
      const { sidebarOpen: open, foldSidebar: fold } = latest.current
      const step = roomForWriting(width, was, open)
      was = { width, sidebarOpen: open }
      if (step === "fold-sidebar") fold()
      setOutputAway(step === "output-away")
    }
    const observer = new ResizeObserver(check)
    observer.observe(element)
    return () => observer.disconnect()
  }, [row, beside])
  return outputAway
}
