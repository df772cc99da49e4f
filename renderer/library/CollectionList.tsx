import { useState } from "react"
import { Folder, MoreHorizontal, Plus } from "lucide-react"
import {
  CountBadge,
  EmptyRow,
  Popover,
  SidePanelIconAction,
  SidePanelSection,
  pagePoint,
  useConfirm,
} from "../core/kit"
import { CollectionNameField } from "./CollectionNameField"

type CollectionListProps = {
  names: readonly string[]
  active: string | null
  counts: ReadonlyMap<string, number>
  onPick: (name: string) => void
  onAdd: (name: string) => void
  onRemove: (name: string) => void
  onRename: (from: string, to: string) => void
}

export function CollectionList({ names, active, counts, onPick, onAdd, onRemove, onRename }: CollectionListProps) {
  const [adding, setAdding] = useState(false)
  const [renaming, setRenaming] = useState<string | null>(null)
  const [menu, setMenu] = useState<{ name: string; x: number; y: number } | null>(null)
  const { confirm, confirmDialog } = useConfirm()

  const remove = async (name: string) => {
    setMenu(null)
    const ok = await confirm({
      title: `Delete the “${name}” collection?`,
      body: "Papers stay in your library; only this grouping is removed.",
      confirmLabel: "Delete",
      danger: true,
    })
    if (ok) onRemove(name)
  }

  return (
    <SidePanelSection
      title="Collections"
      action={<SidePanelIconAction icon={Plus} label="New collection" onClick={() => setAdding(true)} />}
    >
      {adding && (
        <CollectionNameField
          initial=""
          placeholder="Collection name"
          onCommit={(text) => {
            if (text.trim()) onAdd(text)
            setAdding(false)
          }}
          onCancel={() => setAdding(false)}
        />
      )}
      {names.map((name) =>
        renaming === name ? (
          <CollectionNameField
            key={name}
            initial={name}
            onCommit={(text) => {
              onRename(name, text)
              setRenaming(null)
            }}
            onCancel={() => setRenaming(null)}
          />
        ) : (
          <div
            key={name}
            className={`library-collections__row${active === name ? " library-collections__row--selected" : ""}`}
          >
            <button
              type="button"
              className="library-collections__pick"
              aria-current={active === name ? "true" : undefined}
              onClick={() => onPick(name)}
            >
              <Folder size={14} strokeWidth={1.8} aria-hidden />
              <span className="library-collections__name">{name}</span>
            </button>
            <span className="library-collections__count">
              <CountBadge count={counts.get(name) ?? 0} />
            </span>
            <button
              type="button"
              className="library-collections__more"
              aria-label={`${name} — more actions`}
              title="More actions"
              onClick={(event) => setMenu({ name, ...pagePoint(event) })}
            >
              <MoreHorizontal size={14} strokeWidth={1.8} aria-hidden />
            </button>
          </div>
        ),
      )}
      {names.length === 0 && !adding && <EmptyRow>No collections yet.</EmptyRow>}
      {menu && (
        <Popover
          onClose={() => setMenu(null)}
          closeOnEscape
          point={{ x: menu.x, y: menu.y }}
          width={150}
          estHeight={72}
          padding="xs"
          role="menu"
          ariaLabel={`${menu.name} actions`}
        >
          <button
            type="button"
            role="menuitem"
            className="kit-menu-item"
            onClick={() => {
              setRenaming(menu.name)
              setMenu(null)
            }}
          >
            <span className="kit-menu-item__label">Rename</span>
          </button>
          <button
            type="button"
            role="menuitem"
            className="kit-menu-item kit-menu-item--danger"
            onClick={() => void remove(menu.name)}
          >
            <span className="kit-menu-item__label">Delete</span>
          </button>
        </Popover>
      )}
      {confirmDialog}
    </SidePanelSection>
  )
}
