import { Highlighter, StickyNote, Trash2 } from "lucide-react"
import { Button, pageViewport } from "../../core/kit"
import type { SelectedHighlight, TextSelection } from "./selection"

/// "Highlight" and "Note" under the end of a text selection, kept inside the window's right edge.
export function HighlightToolbar({
  selection,
  onHighlight,
  onNote,
}: {
  selection: TextSelection
  onHighlight(): void
  onNote(): void
}) {
  const left = Math.min(selection.x, pageViewport().width - 150)
  return (
    <div className="reader-float" role="toolbar" aria-label="Selection" style={{ left, top: selection.y + 6 }}>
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
