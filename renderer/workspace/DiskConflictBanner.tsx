// Above a file's text, when the disk moved on under it: another program changed the file while it holds unsaved
// edits (load the disk's text or keep the edits), or moved it away or deleted it (a save would make it again, so
// only the user's word does that).
import { pathBaseName } from "../assistant/manuscriptPaths"
import { Button } from "../core/kit"
import { keepsBoth, type FileBuffer } from "./fileBuffers"

type DiskConflictBannerProps = {
  path: string
  buffer: FileBuffer | undefined
  /** The file's name at the start, where several files share one view. */
  named?: boolean
  onResolve: (choice: "disk" | "mine") => void
  onSaveAgain: () => void
}

/// What "Keep my edits" does to the change on disk, said before the user chooses.
export const keepingEditsText = (keepsBoth: boolean) =>
  keepsBoth
    ? "Keep my edits keeps the change on disk too: the two touch different lines."
    : "Keep my edits discards the change on disk; History keeps it as a version."

export function DiskConflictBanner({ path, buffer, named = false, onResolve, onSaveAgain }: DiskConflictBannerProps) {
  if (!buffer) return null
  const name = named && <strong>{pathBaseName(path)}</strong>
  if (buffer.missing)
    return (
      <div className="workspace-editor__conflict" role="alert" aria-label={path} data-missing-on-disk={path}>
        {name}
        <span>
          This file was moved or deleted on disk.{" "}
          {buffer.dirty ? "Your unsaved edits stay here; Ctrl+S does not make the file again." : ""}
        </span>
        {buffer.dirty && (
          <span className="workspace-editor__conflict-actions">
            <Button size="sm" variant="secondary" onClick={onSaveAgain}>
              Save it here again
            </Button>
          </span>
        )}
      </div>
    )
  if (buffer.conflictDisk == null) return null
  return (
    <div className="workspace-editor__conflict" role="alert" aria-label={path}>
      {name}
      <span>This file changed on disk while you have unsaved edits here.</span>
      <span className="workspace-editor__conflict-actions">
        <Button size="sm" variant="secondary" onClick={() => onResolve("disk")}>
          Load disk version
        </Button>
        <Button size="sm" variant="ghost" onClick={() => onResolve("mine")}>
          Keep my edits
        </Button>
      </span>
      <span className="workspace-editor__conflict-note">{keepingEditsText(keepsBoth(buffer))}</span>
    </div>
  )
}
