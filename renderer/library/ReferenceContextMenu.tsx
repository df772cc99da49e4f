import { useState } from "react"
import { ChevronLeft, ChevronRight, FileText, Folder, Quote, Trash2, X } from "lucide-react"
import { Button, LoadingDots, MenuItem, MenuSeparator, Popover } from "../core/kit"
import type { EngineManuscript } from "../plan/manuscriptRecords"
import type { LibraryPaper } from "../core/engine/libraryPaper"
import { canOpenPdf } from "./LibraryRow"
import { NewCollectionRow } from "./NewCollectionRow"
import { useManuscriptChoices } from "./useManuscriptChoices"

type ReferenceContextMenuProps = {
  point: { x: number; y: number }
  count: number
  /** The one selected paper, else null. */
  paper: LibraryPaper | null
  indexing: boolean
  collections: readonly string[]
  activeCollection: string | null
  onOpenPdf: (paper: LibraryPaper) => void
  onAddToCollection: (name: string) => void
  onCreateCollection: (name: string) => void
  onRemoveFromActive: () => void
  onCite: (manuscript: EngineManuscript) => void
  onDelete: () => void
  onClose: () => void
}

type View = "main" | "collections" | "manuscripts" | "confirm"

/// Actions on the whole selection, at the pointer.
export function ReferenceContextMenu(props: ReferenceContextMenuProps) {
  const { count, paper, onClose } = props
  const [view, setView] = useState<View>("main")
  const manuscripts = useManuscriptChoices(view === "manuscripts")
  const run = (action: () => void) => () => {
    action()
    onClose()
  }
  const back = (
    <MenuItem icon={ChevronLeft} onClick={() => setView("main")}>
      Back
    </MenuItem>
  )
  const one = count === 1
  return (
    <Popover
      onClose={onClose}
      closeOnEscape
      point={props.point}
      // Wide enough for "Add to manuscript bibliography" with its icon and chevron, in the interface's font.
      width={290}
      estHeight={212}
      padding="xs"
      role="menu"
      ariaLabel="Reference actions"
    >
      {view === "main" && (
        <>
          {one && paper && canOpenPdf(paper, props.indexing) && (
            <MenuItem icon={FileText} onClick={run(() => props.onOpenPdf(paper))}>
              Open PDF
            </MenuItem>
          )}
          <MenuItem
            icon={Folder}
            trailing={<ChevronRight size={13} aria-hidden />}
            onClick={() => setView("collections")}
          >
            Add to collection
          </MenuItem>
          <MenuItem
            icon={Quote}
            trailing={<ChevronRight size={13} aria-hidden />}
            onClick={() => setView("manuscripts")}
          >
            Add to manuscript bibliography
          </MenuItem>
          {props.activeCollection !== null && (
            <MenuItem icon={X} onClick={run(props.onRemoveFromActive)}>
              Remove from “{props.activeCollection}”
            </MenuItem>
          )}
          <MenuSeparator />
          <MenuItem icon={Trash2} danger onClick={() => setView("confirm")}>
            Delete from library…
          </MenuItem>
        </>
      )}
      {view === "collections" && (
        <>
          {back}
          {props.collections.length === 0 && <div className="library-menu__note">No collections yet</div>}
          {props.collections.map((name) => (
            <MenuItem key={name} onClick={run(() => props.onAddToCollection(name))}>
              {name}
            </MenuItem>
          ))}
          <NewCollectionRow onCreate={(name) => run(() => props.onCreateCollection(name))()} />
        </>
      )}
      {view === "manuscripts" && (
        <>
          {back}
          {manuscripts === null && (
            <div className="library-menu__note">
              Loading manuscripts
              <LoadingDots />
            </div>
          )}
          {manuscripts?.length === 0 && (
            <div className="library-menu__note">No manuscripts yet — create one in Plan.</div>
          )}
          {manuscripts?.map((manuscript) => (
            <MenuItem key={manuscript.manuscript_id} onClick={run(() => props.onCite(manuscript))}>
              {manuscript.title}
            </MenuItem>
          ))}
        </>
      )}
      {view === "confirm" && (
        <div className="library-menu__confirm">
          <div className="library-menu__confirm-title">
            Delete {one ? "this reference" : `${count} references`} from the library?
          </div>
          <div className="library-menu__note">
            Removes the saved entr{one ? "y" : "ies"}, attached PDFs, and index data.
          </div>
          <div className="library-menu__buttons">
            <Button variant="ghost" size="sm" onClick={() => setView("main")}>
              Cancel
            </Button>
            <Button variant="danger" size="sm" onClick={run(props.onDelete)}>
              Delete
            </Button>
          </div>
        </div>
      )}
    </Popover>
  )
}
