// The disk-conflict banner for each file of the continuous view that changed on disk under unsaved edits.
import { pathBaseName } from "../../assistant/manuscriptPaths"
import { Button } from "../../core/kit"
import { keepingEditsText } from "../FileEditorPane"

type Props = {
  conflicts: { path: string; keepsBoth: boolean }[]
  onResolve: (path: string, choice: "disk" | "mine") => void
}

export function ManuscriptConflicts({ conflicts, onResolve }: Props) {
  return conflicts.map(({ path, keepsBoth }) => (
    <div key={path} className="workspace-editor__conflict" role="alert" aria-label={path}>
      <strong>{pathBaseName(path)}</strong>
      <span>This file changed on disk while you have unsaved edits here.</span>
      <span className="workspace-editor__conflict-note">{keepingEditsText(keepsBoth)}</span>
      <Button size="sm" variant="secondary" onClick={() => onResolve(path, "disk")}>
        Load disk version
      </Button>
      <Button size="sm" variant="ghost" onClick={() => onResolve(path, "mine")}>
        Keep my edits
      </Button>
    </div>
  ))
}
