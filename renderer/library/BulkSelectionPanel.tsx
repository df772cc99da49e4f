import { useRef, useState } from "react"
import { ChevronDown, Download, Plus, Trash2 } from "lucide-react"
import { Button, Popover } from "../core/kit"
import type { EngineClient } from "../core/engine/engineClient"
import { NewCollectionRow } from "./NewCollectionRow"
import { useBibtexExport } from "./useBibtexExport"

type BulkSelectionPanelProps = {
  count: number
  paperIds: readonly string[]
  collections: readonly string[]
  client: EngineClient | null
  onAddAllToCollection: (name: string) => void
  /** Adds the collection (or finds it listed in another case) with the whole selection in it. */
  onCreateCollection: (name: string) => void
  onDelete: () => void
}

/// What the Detail tab shows for several selected papers: collect, export or delete them together.
export function BulkSelectionPanel(props: BulkSelectionPanelProps) {
  const [menuOpen, setMenuOpen] = useState(false)
  const [confirming, setConfirming] = useState(false)
  const menuArea = useRef<HTMLDivElement>(null)
  const exporter = useBibtexExport(props.client)
  const addAll = (name: string) => {
    props.onAddAllToCollection(name)
    setMenuOpen(false)
  }

  return (
    <div className="library-bulk">
      <h2 className="library-bulk__title">{props.count} references selected</h2>
      <p className="library-bulk__hint">
        Actions apply to the whole selection. Ctrl-click toggles a row; shift-click selects a range.
      </p>
      <div className="library-bulk__menu-area" ref={menuArea}>
        <Button variant="secondary" icon={Plus} aria-expanded={menuOpen} onClick={() => setMenuOpen((was) => !was)}>
          {" Add all to collection "}
          <ChevronDown size={13} strokeWidth={2} aria-hidden />
        </Button>
        {menuOpen && (
          <Popover
            onClose={() => setMenuOpen(false)}
            insideRef={menuArea}
            closeOnEscape
            anchorClassName="library-bulk__popover"
            width={230}
            estHeight={200}
            padding="xs"
            role="menu"
            ariaLabel="Add all to collection"
          >
            {props.collections.length === 0 && <div className="library-menu__caption">No collections yet</div>}
            {props.collections.map((name) => (
              <button key={name} type="button" role="menuitem" className="kit-menu-item" onClick={() => addAll(name)}>
                <span className="library-bulk__swatch" aria-hidden />
                <span className="kit-menu-item__label">{name}</span>
              </button>
            ))}
            <NewCollectionRow
              onCreate={(name) => {
                props.onCreateCollection(name)
                setMenuOpen(false)
              }}
            />
          </Popover>
        )}
      </div>
      <Button
        variant="secondary"
        icon={Download}
        disabled={exporter.exporting}
        onClick={() => void exporter.run({ filename: "references.bib", paperIds: [...props.paperIds] })}
      >
        {" Export as BibTeX"}
      </Button>
      {exporter.status && (
        <p className="library-bulk__status" role="status">
          {exporter.status}
        </p>
      )}
      {confirming ? (
        <div className="library-bulk__confirm" role="group" aria-label="Confirm deletion">
          <strong>Delete {props.count} references?</strong>
          <span>Removes the saved entries, attached PDFs, and index data.</span>
          <div className="library-bulk__confirm-actions">
            <Button variant="danger" size="sm" onClick={props.onDelete}>
              Delete
            </Button>
            <Button variant="secondary" size="sm" onClick={() => setConfirming(false)}>
              Cancel
            </Button>
          </div>
        </div>
      ) : (
        <Button variant="danger-outline" icon={Trash2} onClick={() => setConfirming(true)}>
          {" Delete from library"}
        </Button>
      )}
    </div>
  )
}
