// The panel's past conversations: a searchable list whose rows open, rename or delete one.
import { useEffect, useRef, useState, type RefObject } from "react"
import { Pencil, Trash2 } from "lucide-react"
import { IconButton, Popover, useConfirm } from "../../core/kit"
import { relativeTimeLabel, type HistoryItem } from "../history"

type HistoryPopoverProps = {
  items: HistoryItem[]
  activeId: string
  toggle: RefObject<HTMLDivElement | null>
  editingRowId: string | null
  onEditRow: (id: string | null) => void
  onOpen: (id: string) => void
  onRename: (id: string, title: string) => void
  onDelete: (id: string) => void
  onClose: () => void
}

export function HistoryPopover(props: HistoryPopoverProps) {
  const { items, editingRowId, onEditRow, onClose } = props
  const [query, setQuery] = useState("")
  const { confirm, confirmDialog } = useConfirm()
  const dialog = useRef<HTMLDivElement>(null)
  const trimmed = query.trim()
  const shown = items.filter((item) => item.title.toLowerCase().includes(trimmed.toLowerCase()))

  useEffect(() => {
    const returnTo = document.activeElement as HTMLElement | null
    dialog.current?.querySelector<HTMLElement>("input, button")?.focus()
    return () => returnTo?.focus()
  }, [])

  const remove = async (item: HistoryItem) => {
    const ok = await confirm({
      title: `Delete "${item.title}"?`,
      body: "This conversation can't be recovered.",
      confirmLabel: "Delete",
      danger: true,
    })
    if (ok) props.onDelete(item.id)
  }

  return (
    <>
      {/* The confirmation is a modal of its own: while it is open the list must not close underneath it. */}
      <Popover
        onClose={() => !confirmDialog && onClose()}
        closeOnEscape={!confirmDialog}
        insideRef={props.toggle}
        anchorClassName="assistant-history"
        role="dialog"
        ariaLabel="Conversation history"
      >
        <div ref={dialog} className="assistant-history__body">
          <input
            className="assistant-history__search"
            type="search"
            placeholder="Search chats..."
            aria-label="Search chats..."
            value={query}
            onChange={(event) => setQuery(event.target.value)}
          />
          {items.length === 0 ? (
            <div className="assistant-history__note">No past conversations yet.</div>
          ) : shown.length === 0 ? (
            <div className="assistant-history__note">No chats match "{trimmed}".</div>
          ) : (
            <ul className="assistant-history__rows">
              {shown.map((item) => (
                <li
                  key={item.id}
                  className={
                    item.id === props.activeId
                      ? "assistant-history__row assistant-history__row--active"
                      : "assistant-history__row"
                  }
                >
                  {editingRowId === item.id ? (
                    <TitleField
                      label="Chat title"
                      initial={item.title}
                      onCommit={(title) => {
                        onEditRow(null)
                        if (title.trim() !== "" && title.trim() !== item.title) props.onRename(item.id, title)
                      }}
                      onCancel={() => onEditRow(null)}
                    />
                  ) : (
                    <button type="button" className="assistant-history__open" onClick={() => props.onOpen(item.id)}>
                      <span className="assistant-history__title">{item.title}</span>
                      <span className="assistant-history__time">{relativeTimeLabel(item.updatedAt)}</span>
                    </button>
                  )}
                  <IconButton
                    icon={Pencil}
                    size="sm"
                    label="Rename"
                    aria-label={`Rename ${item.title}`}
                    onClick={() => onEditRow(item.id)}
                  />
                  <IconButton
                    icon={Trash2}
                    size="sm"
                    label="Delete conversation"
                    aria-label={`Delete ${item.title}`}
                    onClick={() => void remove(item)}
                  />
                </li>
              ))}
            </ul>
          )}
        </div>
      </Popover>
      {confirmDialog}
    </>
  )
}

/// A title being edited: Enter and leaving the field commit, Escape cancels.
export function TitleField({
  label,
  initial,
  onCommit,
  onCancel,
}: {
  label: string
  initial: string
  onCommit: (title: string) => void
  onCancel: () => void
}) {
  const [value, setValue] = useState(initial)
  const done = useRef(false)
  const finish = (commit: boolean) => {
    if (done.current) return
    done.current = true
    if (commit) onCommit(value)
    else onCancel()
  }
  return (
    <input
      className="assistant-title-field"
      aria-label={label}
      autoFocus
      value={value}
      onChange={(event) => setValue(event.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(event) => {
        if (event.key === "Enter") finish(true)
        else if (event.key === "Escape") {
          event.stopPropagation()
          finish(false)
        }
      }}
    />
  )
}
