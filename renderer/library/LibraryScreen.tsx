import { useCallback, type MouseEvent } from "react"
import { AppFrame, SearchField } from "../core/kit"
import type { OpenDoc } from "../core/shell/sessionTabs"
import { CiteSummaryBanner } from "./CiteSummaryBanner"
import { CommonCitationsView } from "./common/CommonCitationsView"
import { ImportDialog } from "./ImportDialog"
import { LibraryDetailTab } from "./LibraryDetailTab"
import { LibraryFilterMenu } from "./LibraryFilterMenu"
import { LibraryRightPanel } from "./LibraryRightPanel"
import { LibrarySidebar } from "./LibrarySidebar"
import { LibraryTableArea } from "./LibraryTableArea"
import { ReferenceContextMenu } from "./ReferenceContextMenu"
import type { LibraryPaper } from "../core/engine/libraryPaper"
import { useLibraryScreen } from "./useLibraryScreen"
import "./library.css"
import "./detail/detail.css"

type LibraryScreenProps = { active: boolean; empty?: boolean; onOpenInWorkspace: (doc: OpenDoc) => void }

/// The Library section: collections on the left, the searchable, filterable table of papers in the centre,
/// the assistant and the selection's details on the right.
export function LibraryScreen({ active }: LibraryScreenProps) {
  const screen = useLibraryScreen(active)
  const { selection, membership, list, activeCollection, panels } = screen
  const { selectPaper, openContextMenu } = selection
  const onSelect = useCallback(
    (id: string, shift: boolean, toggle: boolean) => selectPaper(id, { shift, toggle }),
    [selectPaper],
  )
  const onContextMenu = useCallback((id: string, event: MouseEvent) => openContextMenu(id, event), [openContextMenu])
  const { openPdfInReader } = screen
  const onOpenPdf = useCallback((paper: LibraryPaper) => void openPdfInReader(paper), [openPdfInReader])

  const toolbarCount = `${screen.shown.length} in ` + (activeCollection === null ? "library" : `"${activeCollection}"`)
  const menuOpen = selection.contextMenu !== null && selection.selectedIds.length > 0
  return (
    <AppFrame
      rootClassName="library-screen"
      left={
        <LibrarySidebar
          open={panels.leftOpen}
          onOpenChange={panels.setLeftOpen}
          libraryCount={screen.papers.length}
          collections={list.collections}
          counts={membership.collectionCounts}
          activeCollection={activeCollection}
          commonView={screen.commonView}
          onPickAll={screen.pickAll}
          onPickCollection={screen.pickCollection}
          onPickCommon={screen.openCommonView}
          onAddCollection={list.add}
          onRemoveCollection={screen.removeCollection}
          onRenameCollection={screen.renameCollection}
          onOpenImport={() => screen.setImportOpen(true)}
        />
      }
      centerBar={
        !screen.commonView && (
          <div className="library-screen__search">
            <SearchField
              value={screen.search}
              onChange={screen.setSearch}
              placeholder="Search your library — titles, authors, journals, abstracts…"
            />
          </div>
        )
      }
      center={
        <div className="library-screen__center">
          {screen.commonView ? (
            <CommonCitationsView
              collections={list.collections}
              scope={screen.commonScope}
              onScopeChange={screen.setCommonScope}
              memberIdsOf={membership.memberIdsOf}
              onSaveCited={screen.saveCited}
              onClose={screen.closeCommonView}
            />
          ) : (
            <>
              <CiteSummaryBanner summary={screen.citeSummary} onDismiss={screen.dismissCiteSummary} />
              <div className="library-screen__toolbar">
                <span className="library-screen__count">{toolbarCount}</span>
                {screen.abstractsPending && (
                  <span className="library-screen__pending" role="status">
                    Still searching the abstracts…
                  </span>
                )}
                <LibraryFilterMenu filters={screen.filters} onChange={screen.setFilters} tags={screen.tags} />
              </div>
              <LibraryTableArea
                shown={screen.shown}
                searchingAbstracts={screen.abstractsPending}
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
                  onCreateCollection={(name) => membership.addToNewCollection(selection.selectedIds, name)}
                  onRemoveFromActive={() =>
                    activeCollection && membership.removeMany(selection.selectedIds, activeCollection)
                  }
                  onCite={(manuscript) => void screen.citeSelected(selection.selectedIds, manuscript)}
                  onDelete={() => void screen.deleteRefs(selection.selectedIds)}
                  onClose={selection.closeContextMenu}
                />
              )}
            </>
          )}
          {screen.importOpen && (
            <ImportDialog onClose={() => screen.setImportOpen(false)} onImport={screen.importFiles} />
          )}
        </div>
      }
      right={
        <LibraryRightPanel
          open={panels.rightOpen}
          onOpenChange={panels.setRightOpen}
          tab={screen.rightTab}
          onTabChange={screen.setRightTab}
          getViewContext={screen.getViewContext}
          detail={<LibraryDetailTab screen={screen} />}
        />
      }
    />
  )
}
