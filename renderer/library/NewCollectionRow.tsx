import { useState } from "react"
import { Plus } from "lucide-react"

/// The last row of a collection menu: a button that turns into a name field.
export function NewCollectionRow({ onCreate }: { onCreate: (name: string) => void }) {
  const [editing, setEditing] = useState(false)
  const [name, setName] = useState("")
  if (!editing)
    return (
      <button type="button" role="menuitem" className="kit-menu-item" onClick={() => setEditing(true)}>
        <Plus size={14} strokeWidth={1.8} className="kit-menu-item__icon" aria-hidden />
        <span className="kit-menu-item__label">New collection</span>
      </button>
    )
  const close = () => {
    setName("")
    setEditing(false)
  }
  return (
    <input
      className="kit-input kit-input--sm library-collections__field"
      autoFocus
      value={name}
      placeholder="Collection name…"
      aria-label="Collection name"
      onChange={(event) => setName(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          if (name.trim()) onCreate(name.trim())
          close()
        } else if (event.key === "Escape") {
          event.stopPropagation()
          close()
        }
      }}
    />
  )
}
