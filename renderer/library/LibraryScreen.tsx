import { useCallback, type MouseEvent } from "react"
import { AppFrame, SearchField } from "../core/kit"
import type { OpenDoc } from "../core/shell/sessionTabs"
import { ImportDialog } from "./ImportDialog"
import { LibraryFilterMenu } from "./LibraryFilterMenu"
import { LibrarySidebar } from "./LibrarySidebar"
import { LibraryTableArea } from "./LibraryTableArea"
import { ReferenceContextMenu } from "./ReferenceContextMenu"
import { useLibraryScreen } from "./useLibraryScreen"
import "./library.css"

type LibraryScreenProps = { active: boolean; empty?: boolean; onOpenInWorkspace: (doc: OpenDoc) => void }

/// The Library section: collections on the left, the searchable, filterable table of papers in the centre.
export function LibraryScreen(_: LibraryScreenProps) {
  const screen = useLibraryScreen()
  const { selection, membership, list, activeCollection } = screen
  const { selectPaper, openContextMenu } = selection
  const onSelect = useCallback(
    (id: string, shift: boolean, toggle: boolean) => selectPaper(id, { shift, toggle }),
    [selectPaper],
  )
  const onContextMenu = useCallback((id: string, event: MouseEvent) => openContextMenu(id, event), [openContextMenu])
  const { openPdf } = screen
  const onOpenPdf = useCallback((paper: Parameters<typeof openPdf>[0]) => void openPdf(paper), [openPdf])

  const toolbarCount = `${screen.shown.length} in ` + (activeCollection === null ? "library" : `"${activeCollection}"`)
  const menuOpen = selection.contextMenu !== null && selection.selectedIds.length > 0
  return (
    <AppFrame
      rootClassName="library-screen"
      left={
        <LibrarySidebar
          libraryCount={screen.papers.length}
          collections={list.collections}
          counts={membership.collectionCounts}
          activeCollection={activeCollection}
          onPickAll={() => screen.setActiveCollection(null)}
          onPickCollection={screen.setActiveCollection}
          onAddCollection={list.add}
          onRemoveCollection={screen.removeCollection}
          onRenameCollection={screen.renameCollection}
          onOpenImport={() => screen.setImportOpen(true)}
        />
      }
      centerBar={
        <div className="library-screen__search">
          <SearchField
            value={screen.search}
            onChange={screen.setSearch}
            placeholder="Search your library — titles, authors, journals, abstracts…"
          />
        </div>
      }
      center={
        <div className="library-screen__center">
          <div className="library-screen__toolbar">
            <span className="library-screen__count">{toolbarCount}</span>
            <LibraryFilterMenu filters={screen.filters} onChange={screen.setFilters} tags={screen.tags} />
          </div>
          <LibraryTableArea
            shown={screen.shown}
            libraryCount={screen.papers.length}
            search={screen.search}
            columns={screen.columns}
            gridTemplate={screen.gridTemplate}
            sort={screen.sort}
            onSort={screen.sortBy}
            onToggleColumn={screen.toggleColumn}
            selectedIds={selection.selectedIds}
            selectedSet={selection.selectedSet}
            isIndexing={screen.isIndexing}
            loading={screen.loading}
            error={screen.error}
            dragOver={screen.dragOver}
            onDragOverChange={screen.setDragOver}
            onDropFiles={screen.importFiles}
            onPaperAdded={screen.reload}
            onClearSelection={selection.clear}
            onSelectIds={selection.selectIds}
            onSelect={onSelect}
            onContextMenu={onContextMenu}
            onOpenPdf={onOpenPdf}
          />
          {menuOpen && (
            <ReferenceContextMenu
              point={selection.contextMenu!}
              count={selection.selectedIds.length}
              paper={selection.selectedPaper}
              indexing={selection.selectedPaper ? screen.isIndexing(selection.selectedPaper.id) : false}
              collections={list.collections}
              activeCollection={activeCollection}
              onOpenPdf={onOpenPdf}
              onAddToCollection={(name) => membership.addMany(selection.selectedIds, name)}
              onCreateCollection={(name) => {
                list.add(name)
                // A name already listed in another case means that collection.
                const lower = name.trim().toLowerCase()
                const listed = list.collections.find((existing) => existing.toLowerCase() === lower)
                membership.addMany(selection.selectedIds, listed ?? name.trim())
              }}
              onRemoveFromActive={() =>
                activeCollection && membership.removeMany(selection.selectedIds, activeCollection)
              }
              onDelete={() => void screen.deleteRefs(selection.selectedIds)}
              onClose={selection.closeContextMenu}
            />
          )}
          {screen.importOpen && (
            <ImportDialog onClose={() => screen.setImportOpen(false)} onImport={screen.importFiles} />
          )}
        </div>
      }
    />
  )
}
