// The inline name field of a create or rename: focused with the useful part selected; Enter or leaving submits,
// Escape cancels; a submission in flight ignores the next one.
import { useLayoutEffect, useRef } from "react"
import { afterTypedKeys, holdTypedKeys } from "../../core/shell/typedKeys"
import { initialSelection, submittedName, type ExplorerEdit } from "./explorerEdit"

type NameFieldProps = {
  edit: ExplorerEdit
  depth: number
  /** Resolves when the edit succeeded; rejects (already reported) when it failed. */
  onSubmit: (name: string) => Promise<void>
  onCancel: () => void
}

export function NameField({ edit, depth, onSubmit, onCancel }: NameFieldProps) {
  const input = useRef<HTMLInputElement>(null)
  const submitting = useRef(false)
  const initial = edit.kind === "rename" ? edit.initial : ""

  // In the commit itself: keys typed right after the menu's click must land here, not before the field holds the
  // focus (a passive effect can run only once the next key is already on its way elsewhere).
  useLayoutEffect(() => {
    const element = input.current
    if (!element) return
    element.focus()
    element.setSelectionRange(...initialSelection(edit, element.value))
  }, [edit])

  const submit = async () => {
    const element = input.current
    if (!element || submitting.current) return
    const name = submittedName(edit, element.value)
    if (name === null) return
    submitting.current = true
    try {
      await onSubmit(name)
    } catch {
      element.focus()
    } finally {
      submitting.current = false
    }
  }

  const label =
    edit.kind === "rename" ? `New name for ${edit.initial}` : edit.type === "dir" ? "Folder name" : "File name"
  return (
    <div className="explorer__field" style={{ paddingLeft: 8 + 14 * depth }}>
      <input
        ref={input}
        aria-label={label}
        defaultValue={initial}
        spellCheck={false}
        // A click elsewhere goes ahead of keys still on their way: they end the name before it is submitted.
        onBlur={(event) =>
          void holdTypedKeys(
            afterTypedKeys(),
            (held) => {
              // At the caret: a rename types the name before its extension.
              const element = input.current
              if (element) element.setRangeText(held, element.selectionStart ?? 0, element.selectionEnd ?? 0, "end")
            },
            event.relatedTarget,
          ).then(submit)
        }
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault()
            void submit()
          } else if (event.key === "Escape") {
            event.preventDefault()
            onCancel()
          }
        }}
      />
    </div>
  )
}
