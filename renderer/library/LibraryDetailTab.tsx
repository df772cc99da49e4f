import { BulkSelectionPanel } from "./BulkSelectionPanel"
import { PaperDetailPane } from "./detail/PaperDetailPane"
import { useOptionalImportQueue } from "./ImportQueueProvider"
import type { useLibraryScreen } from "./useLibraryScreen"

type Screen = ReturnType<typeof useLibraryScreen>

/// The Detail tab: the selection's bulk actions, one library paper in full, or a hint.
export function LibraryDetailTab({ screen }: { screen: Screen }) {
  const { selection, membership, list } = screen
  const count = selection.selectedIds.length
  const queue = useOptionalImportQueue()
  if (count > 1)
    return (
      <BulkSelectionPanel
        count={count}
        paperIds={selection.selectedIds}
        collections={list.collections}
        client={screen.client}
        onAddAllToCollection={(name) => membership.addMany(selection.selectedIds, name)}
        onCreateCollection={(name) => membership.addToNewCollection(selection.selectedIds, name)}
        onDelete={() => void screen.deleteRefs(selection.selectedIds)}
      />
    )
  const paper = selection.selectedPaper
  if (!paper) return <div className="paper-detail__empty">Select a paper to see its details.</div>
  return (
    <PaperDetailPane
      paper={paper}
      collections={list.collections}
      memberships={membership.membershipForPaper(paper.id)}
      onToggleMembership={(name) => membership.toggleOne(paper.id, name)}
      onCreateCollection={(name) => membership.addToNewCollection([paper.id], name)}
      saved={screen.saved}
      libraryIds={screen.libraryIds}
      onSave={screen.save}
      onSaveCited={screen.saveCited}
      onReload={screen.reload}
      isIndexing={screen.isIndexing}
      trackIndex={queue?.trackIndex}
    />
  )
}
