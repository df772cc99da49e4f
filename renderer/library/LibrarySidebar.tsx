import { GitFork, LibraryBig, Upload } from "lucide-react"
import { Button, CountBadge, LoadingDots, SelectableRow, SidePanel, SidePanelSection } from "../core/kit"
import { CollectionList } from "./CollectionList"
import { useOptionalImportQueue } from "./ImportQueueProvider"

type LibrarySidebarProps = {
  open: boolean
  onOpenChange: (open: boolean) => void
  libraryCount: number
  collections: readonly string[]
  counts: ReadonlyMap<string, number>
  activeCollection: string | null
  commonView: boolean
  onPickAll: () => void
  onPickCollection: (name: string) => void
  onAddCollection: (name: string) => void
  onRemoveCollection: (name: string) => void
  onRenameCollection: (from: string, to: string) => void
  onPickCommon: () => void
  onOpenImport: () => void
}

export function LibrarySidebar(props: LibrarySidebarProps) {
  const importing = useOptionalImportQueue()?.active ?? false
  return (
    <SidePanel
      side="left"
      open={props.open}
      onOpenChange={props.onOpenChange}
      header={
        <span className="library-sidebar__title">
          <LibraryBig size={15} strokeWidth={1.8} aria-hidden /> Library
        </span>
      }
      footer={
        importing ? (
          <Button variant="secondary" size="sm" icon={Upload} disabled>
            Importing
            <LoadingDots />
          </Button>
        ) : (
          <Button variant="secondary" size="sm" icon={Upload} onClick={props.onOpenImport}>
            Import references
          </Button>
        )
      }
    >
      <SidePanelSection title="References">
        <SelectableRow
          selected={!props.commonView && props.activeCollection === null}
          trailing={<CountBadge count={props.libraryCount} />}
          onClick={props.onPickAll}
        >
          All references
        </SelectableRow>
      </SidePanelSection>
      <CollectionList
        names={props.collections}
        active={props.activeCollection}
        counts={props.counts}
        onPick={props.onPickCollection}
        onAdd={props.onAddCollection}
        onRemove={props.onRemoveCollection}
        onRename={props.onRenameCollection}
      />
      <SidePanelSection title="Insights">
        <SelectableRow selected={props.commonView} icon={GitFork} onClick={props.onPickCommon}>
          Common citations
        </SelectableRow>
      </SidePanelSection>
    </SidePanel>
  )
}
