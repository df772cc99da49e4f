import { useLayoutEffect, useRef, useState } from "react"
import { Highlighter, StickyNote, Trash2 } from "lucide-react"
import { Button, pageViewport } from "../../core/kit"
import type { SelectedHighlight, TextSelection } from "./selection"
import { toolbarPlace, type Area } from "./toolbarPlace"

/// "Highlight" and "Note" where the drag that made a text selection ended, inside the reading `area`.
export function HighlightToolbar({
  selection,
  area,
  onHighlight,
  onNote,
}: {
  selection: TextSelection
  area: Area
  onHighlight(): void
  onNote(): void
}) {
  const bar = useRef<HTMLDivElement>(null)
  // Measured once shown; until then a toolbar of two small buttons.
  const [size, setSize] = useState({ width: 150, height: 34 })
  useLayoutEffect(() => {
    const element = bar.current
    if (element && (element.offsetWidth !== size.width || element.offsetHeight !== size.height))
      setSize({ width: element.offsetWidth, height: element.offsetHeight })
  }, [size])
  const place = toolbarPlace(selection, size, area, pageViewport())
  return (
    <div ref={bar} className="reader-float" role="toolbar" aria-label="Selection" style={place}>
      {/* Keeps the text selection alive through the click. */}
      <Button
        variant="ghost"
        size="sm"
        icon={Highlighter}
        onMouseDown={(e) => e.preventDefault()}
        onClick={onHighlight}
      >
        Highlight
      </Button>
      <Button variant="ghost" size="sm" icon={StickyNote} onMouseDown={(e) => e.preventDefault()} onClick={onNote}>
        Note
      </Button>
    </div>
  )
}

/// The pop-up of a clicked highlight; deleting here asks nothing.
export function HighlightDeletePopup({ highlight, onDelete }: { highlight: SelectedHighlight; onDelete(): void }) {
  const left = Math.min(highlight.x, pageViewport().width - 160)
  return (
    <div className="reader-float" role="dialog" aria-label="Highlight" style={{ left, top: highlight.y + 6 }}>
      <Button variant="ghost" size="sm" icon={Trash2} className="reader-float__delete" onClick={onDelete}>
        Delete highlight
      </Button>
    </div>
  )
}
