// Above the continuous view: which of the manuscript's files hold edits not yet saved.
import { pathBaseName } from "../../assistant/manuscriptPaths"

export function UnsavedManuscript({ paths }: { paths: readonly string[] }) {
  if (paths.length === 0) return null
  return (
    <div className="wq-concat-unsaved" role="status">
      Unsaved changes in {paths.map(pathBaseName).join(", ")} — Ctrl+S saves them.
    </div>
  )
}
