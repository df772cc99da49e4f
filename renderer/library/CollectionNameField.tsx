import { useRef, useState } from "react"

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
  const settle = (commit: boolean) => {
    if (settled.current) return
    settled.current = true
    if (commit) onCommit(text)
    else onCancel()
  }
  return (
    <input
      className="kit-input kit-input--sm library-collections__field"
      autoFocus
      value={text}
      placeholder={placeholder}
      aria-label={placeholder ?? "Collection name"}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => settle(true)}
      onKeyDown={(event) => {
        if (event.key === "Enter") settle(true)
        if (event.key === "Escape") settle(false)
      }}
    />
  )
}
