import { useRef, useState } from "react"
import { afterTypedKeys, holdTypedKeys } from "../core/shell/typedKeys"

/// A name field that commits on Enter or when left, and cancels on Escape.
export function CollectionNameField({
  initial,
  placeholder,
  onCommit,
  onCancel,
}: {
  initial: string
  placeholder?: string
  onCommit: (text: string) => void
  onCancel: () => void
}) {
  const [text, setText] = useState(initial)
  const settled = useRef(false) // Enter, then the blur of the field's removal: one answer.
  const settle = (commit: boolean, typed = text) => {
    if (settled.current) return
    settled.current = true
    if (commit) onCommit(typed)
    else onCancel()
  }
  // A click elsewhere goes ahead of keys still on their way: once they are in, those that reached no field, or the
  // one the click focused, go at the caret of the name as it was left.
  const leave = (field: HTMLInputElement, pressed: EventTarget | null) => {
    const before = field.value.slice(0, field.selectionStart ?? field.value.length)
    const after = field.value.slice(field.selectionEnd ?? field.value.length)
    let held = ""
    void holdTypedKeys(afterTypedKeys(), (keys) => (held += keys), pressed).then(() =>
      settle(true, before + held + after),
    )
  }
  return (
    <input
      className="kit-input kit-input--sm library-collections__field"
      autoFocus
      value={text}
      placeholder={placeholder}
      aria-label={placeholder ?? "Collection name"}
      onChange={(event) => setText(event.target.value)}
      onBlur={(event) => leave(event.currentTarget, event.relatedTarget)}
      onKeyDown={(event) => {
        if (event.key === "Enter") settle(true)
        if (event.key === "Escape") settle(false)
      }}
    />
  )
}
