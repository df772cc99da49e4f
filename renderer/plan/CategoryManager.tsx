// "Manage categories": rename, drag to reorder, add, and delete with the items moved to another category.
import { GripVertical, Plus, SlidersHorizontal, Trash2 } from "lucide-react"
import { useEffect, useRef, useState } from "react"
import { IconButton, pageBox, Popover, useConfirm } from "../core/kit"
import { pendingSaves } from "../core/shell/pendingSaves"
import { afterTypedKeys, holdTypedKeys, useAfterTypedKeys } from "../core/shell/typedKeys"
import { useStatusCategories, type CategoryStore } from "./categoryStore"
import { CATEGORY_COLOR_VALUES, type StatusCategory } from "./statusCategories"

type Typing = { id: string; input: HTMLInputElement }

type CategoryManagerProps = {
  registry: CategoryStore
  count: (id: string) => number
  onReassign?: (from: string, to: string) => void
}

/// What deleting a category asks, or null when it goes at once; undefined when it cannot go.
export function deleteQuestion(
  categories: readonly StatusCategory[],
  target: StatusCategory,
  count: number,
): { title: string; body: string; fallback: StatusCategory } | null | undefined {
  const fallback = categories.find((category) => category.id !== target.id)
  if (!fallback) return undefined
  if (count === 0) return null
  return {
    title: `Delete "${target.label}"?`,
    body: `${count} ${count === 1 ? "item" : "items"} will move to "${fallback.label}".`,
    fallback,
  }
}

export function CategoryManager({ registry, count, onReassign }: CategoryManagerProps) {
  const { categories, add, update, remove, moveTo } = useStatusCategories(registry)
  const [point, setPoint] = useState<{ x: number; y: number } | null>(null)
  const [drafts, setDrafts] = useState<Record<string, string>>({})
  const [newLabel, setNewLabel] = useState("")
  const [armed, setArmed] = useState<string | null>(null)
  const [dragging, setDragging] = useState<string | null>(null)
  const button = useRef<HTMLDivElement>(null)
  const { confirm, confirmDialog } = useConfirm()

  const draftsNow = useRef(drafts)
  draftsNow.current = drafts
  // The name field being typed in, and the names waiting for the keys typed before a click.
  const typingIn = useRef<Typing | null>(null)
  const committing = useRef(new Set<string>())

  const commitDraft = (id: string, draft = draftsNow.current[id]) => {
    const current = registry.getCategories().find((category) => category.id === id)
    if (current && draft !== undefined && draft.trim() && draft.trim() !== current.label) update(id, { label: draft })
    setDrafts(({ [id]: _, ...rest }) => rest)
  }
  // A click elsewhere goes ahead of keys still on their way: once they are in, those that reached no field, or
  // `pressed`, the one the click focused, go at the caret of the name field `typing` as it was left.
  const commitAfterTypedKeys = (ids: string[], typing: Typing | null, pressed: EventTarget | null) => {
    const waiting = ids.filter((id) => !committing.current.has(id))
    if (waiting.length === 0) return
    for (const id of waiting) committing.current.add(id)
    const left = typing && {
      id: typing.id,
      before: typing.input.value.slice(0, typing.input.selectionStart ?? undefined),
      after: typing.input.value.slice(typing.input.selectionEnd ?? typing.input.value.length),
    }
    let held = ""
    void holdTypedKeys(afterTypedKeys(), (text) => (held += text), pressed).then(() => {
      for (const id of waiting) {
        committing.current.delete(id)
        commitDraft(id, id === left?.id ? left.before + held + left.after : undefined)
      }
    })
  }
  // A name typed and not yet committed is held, so quitting or closing the window first commits it.
  const owner = useRef({})
  const editDraft = (id: string, text: string) => {
    setDrafts((was) => ({ ...was, [id]: text }))
    pendingSaves.hold(owner.current, {
      label: "A category's new name",
      flush: async () => Object.keys(draftsNow.current).forEach((draft) => commitDraft(draft)),
    })
  }
  const drafting = Object.keys(drafts).length > 0
  useEffect(() => {
    if (!drafting) pendingSaves.release(owner.current)
  }, [drafting])
  useEffect(() => () => pendingSaves.release(owner.current), [])

  const close = () => {
    const typing = typingIn.current
    const ids = Object.keys(draftsNow.current)
    commitAfterTypedKeys(typing === null || ids.includes(typing.id) ? ids : [...ids, typing.id], typing, null)
    setPoint(null)
  }
  const toggle = () => {
    if (point) return setPoint(null)
    const box = pageBox(button.current!.getBoundingClientRect())
    setPoint({ x: box.right - 300, y: box.bottom + 6 })
  }
  const addCategory = () => {
    if (add({ label: newLabel })) setNewLabel("")
  }
  const addAfterKeys = useAfterTypedKeys(addCategory)
  const deleteCategory = async (category: StatusCategory) => {
    const question = deleteQuestion(categories, category, count(category.id))
    if (question === undefined) return
    if (question === null) return remove(category.id)
    if (!onReassign) return
    const ok = await confirm({ title: question.title, body: question.body, confirmLabel: "Delete", danger: true })
    if (!ok) return
    onReassign(category.id, question.fallback.id)
    remove(category.id)
  }

  return (
    <div ref={button} className="category-manager">
      <IconButton
        icon={SlidersHorizontal}
        label="Manage categories"
        aria-label="Manage categories"
        aria-expanded={point !== null}
        size="sm"
        onClick={toggle}
      />
      {point && (
        <Popover
          onClose={close}
          closeOnEscape
          insideRef={button}
          point={point}
          width={300}
          estHeight={96 + 36 * categories.length}
          padding="sm"
          role="menu"
          ariaLabel="Manage categories"
        >
          <div className="category-manager__section">Categories</div>
          {categories.map((category) => (
            <div
              key={category.id}
              className={`category-row${dragging === category.id ? " category-row--dragging" : ""}`}
              draggable={armed === category.id}
              onDragStart={(event) => {
                event.dataTransfer.effectAllowed = "move"
                event.dataTransfer.setData("text/plain", category.id)
                setDragging(category.id)
              }}
              onDragEnter={() => {
                if (dragging && dragging !== category.id) moveTo(dragging, categories.indexOf(category))
              }}
              onDragOver={(event) => event.preventDefault()}
              onDrop={(event) => event.preventDefault()}
              onDragEnd={() => {
                setDragging(null)
                setArmed(null)
              }}
            >
              <button
                type="button"
                className="category-row__handle"
                aria-label={`Reorder ${category.label}`}
                title="Drag to reorder"
                onPointerDown={() => setArmed(category.id)}
                onPointerUp={() => setArmed(null)}
              >
                <GripVertical size={14} aria-hidden />
              </button>
              <span className="status-pill__dot" style={{ background: CATEGORY_COLOR_VALUES[category.color] }} />
              <input
                className="category-row__input"
                aria-label={`Rename ${category.label}`}
                value={drafts[category.id] ?? category.label}
                onChange={(event) => editDraft(category.id, event.target.value)}
                onKeyDown={(event) => event.key === "Enter" && event.currentTarget.blur()}
                onFocus={(event) => (typingIn.current = { id: category.id, input: event.currentTarget })}
                onBlur={(event) => {
                  typingIn.current = null
                  const typing = { id: category.id, input: event.currentTarget }
                  commitAfterTypedKeys([category.id], typing, event.relatedTarget)
                }}
              />
              <button
                type="button"
                className="category-row__delete"
                aria-label={`Delete ${category.label}`}
                title={categories.length <= 1 ? "Keep at least one category" : "Delete category"}
                disabled={categories.length <= 1}
                onClick={() => void deleteCategory(category)}
              >
                <Trash2 size={13} aria-hidden />
              </button>
            </div>
          ))}
          <div className="category-manager__add">
            <input
              className="category-row__input"
              placeholder="New category..."
              aria-label="New category name"
              value={newLabel}
              onChange={(event) => setNewLabel(event.target.value)}
              onKeyDown={(event) => event.key === "Enter" && addCategory()}
            />
            <button
              type="button"
              className="kit-button kit-button--secondary kit-button--sm"
              disabled={!newLabel.trim()}
              {...addAfterKeys}
            >
              <Plus size={13} aria-hidden /> Add
            </button>
          </div>
        </Popover>
      )}
      {confirmDialog}
    </div>
  )
}
