// The command palette: a search box over the shell's commands and the library's papers.
import "./palette.css"
import { useEffect, useRef, useState, type KeyboardEvent } from "react"
import { createPortal } from "react-dom"
import {
  FileText,
  LibraryBig,
  CalendarRange,
  PenLine,
  Search,
  Settings,
  Telescope,
  Upload,
  type LucideIcon,
} from "lucide-react"
import { useFocusTrap } from "../../core/kit"
import { useLibraryPapers } from "../../core/engine/useLibraryPapers"
import type { NavTarget } from "../../core/shell/sessionTabs"
import { moveCursor, normalisePaletteQuery, PAPER_QUERY_MIN, paletteEntries, type PaletteEntry } from "./paletteEntries"

export type PaletteHost = {
  nav: (target: NavTarget) => void
  openSettings: () => void
  importReferences: () => void
  selectPaper: (paperId: string) => void
}

const ICONS: Record<string, LucideIcon> = {
  "nav-plan": CalendarRange,
  "nav-references": LibraryBig,
  "nav-venues": Telescope,
  "nav-workspace": PenLine,
  import: Upload,
  settings: Settings,
}

function runEntry(entry: PaletteEntry, host: PaletteHost) {
  if (entry.kind === "paper") return host.selectPaper(entry.paperId)
  switch (entry.id) {
    case "nav-plan":
      return host.nav("plan")
    case "nav-references":
      return host.nav("references")
    case "nav-venues":
      return host.nav("venues")
    case "nav-workspace":
      return host.nav("workspace")
    case "import":
      return host.importReferences()
    case "settings":
      return host.openSettings()
    default: {
      const never: never = entry
      return never
    }
  }
}

export function CommandPalette({ host, onClose }: { host: PaletteHost; onClose: () => void }) {
  const [text, setText] = useState("")
  const [cursor, setCursor] = useState(0)
  const dialog = useRef<HTMLDivElement>(null)
  const field = useRef<HTMLInputElement>(null)
  const list = useRef<HTMLDivElement>(null)
  const query = normalisePaletteQuery(text)
  const { papers } = useLibraryPapers({ searching: query.length >= PAPER_QUERY_MIN })
  useFocusTrap(dialog)
  const entries = paletteEntries(query, papers)

  useEffect(() => field.current?.focus(), [])
  useEffect(() => setCursor(0), [query])
  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: "nearest" })
  }, [cursor])

  const run = (entry: PaletteEntry | undefined) => {
    if (!entry) return
    runEntry(entry, host)
    onClose()
  }
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault()
      setCursor((was) => moveCursor(was, event.key as "ArrowDown" | "ArrowUp", entries.length))
    } else if (event.key === "Enter") {
      event.preventDefault()
      run(entries[cursor])
    } else if (event.key === "Escape") {
      event.preventDefault()
      event.stopPropagation()
      onClose()
    }
  }

  return createPortal(
    <div className="palette__overlay" onMouseDown={onClose}>
      <div
        ref={dialog}
        role="dialog"
        aria-label="Command palette"
        className="palette"
        onMouseDown={(event) => event.stopPropagation()}
        onKeyDown={onKeyDown}
      >
        <div className="palette__search">
          <Search size={16} strokeWidth={1.8} aria-hidden className="palette__search-icon" />
          <input
            ref={field}
            className="palette__input"
            placeholder="Search commands and your library..."
            aria-label="Search commands and your library"
            aria-controls="palette-results"
            aria-activedescendant={entries[cursor] ? `palette-${entries[cursor].id}` : undefined}
            value={text}
            spellCheck={false}
            onChange={(event) => setText(event.target.value)}
          />
        </div>
        <div ref={list} id="palette-results" role="listbox" aria-label="Results" className="palette__list">
          {entries.length === 0 && <div className="palette__empty">No matching commands or papers.</div>}
          {entries.map((entry, index) => {
            const Icon = entry.kind === "paper" ? FileText : ICONS[entry.id]
            return (
              <div
                key={entry.id}
                id={`palette-${entry.id}`}
                role="option"
                aria-selected={index === cursor}
                className={index === cursor ? "palette__option palette__option--selected" : "palette__option"}
                onMouseMove={() => setCursor(index)}
                onClick={() => run(entry)}
              >
                <Icon size={15} strokeWidth={1.8} aria-hidden className="palette__option-icon" />
                <span className="palette__option-label">{entry.label}</span>
                {entry.hint && <span className="palette__option-hint">{entry.hint}</span>}
              </div>
            )
          })}
        </div>
      </div>
    </div>,
    document.body,
  )
}
