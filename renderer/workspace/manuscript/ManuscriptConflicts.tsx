// The disk banner for each file of the continuous view that changed on disk under unsaved edits, or went away.
import { DiskConflictBanner } from "../DiskConflictBanner"
import type { FileBuffer } from "../fileBuffers"

type Props = {
  paths: Iterable<string>
  buffers: Readonly<Record<string, FileBuffer>>
  onResolve: (path: string, choice: "disk" | "mine") => void
  onSaveAgain: (path: string) => void
}

export function ManuscriptConflicts({ paths, buffers, onResolve, onSaveAgain }: Props) {
  return [...paths].map((path) => (
    <DiskConflictBanner
      key={path}
      path={path}
      buffer={buffers[path]}
      named
      onResolve={(choice) => onResolve(path, choice)}
      onSaveAgain={() => onSaveAgain(path)}
    />
  ))
}
