// A saved version's changes, file by file: each file's lines before and after the version in a read-only
// unified diff, with its counts and a change bar, and the way to restore the project to that version.
import "./versions.css"
import { useEffect, useRef, useState } from "react"
import { ChevronDown, History, LoaderCircle, RotateCcw, X } from "lucide-react"
import { Button, IconButton } from "../../core/kit"
import type { DiffFile } from "../../core/project/unifiedDiff"
import { changeBarSquares, CHANGE_BAR_SQUARES } from "./changeBar"
import { useVersionDiff, useVersionFilePair } from "./useVersionDiff"
import { VersionDiffEditor } from "./VersionDiffEditor"

const REVEAL_HIGHLIGHT_MS = 1400

type VersionDiffViewProps = {
  root: string
  hash: string
  revealPath?: string | null
  onRequestRestore?: () => void
  onClose?: () => void
  restoring: boolean
  restoreDisabled: boolean
}

export function VersionDiffView({
  root,
  hash,
  revealPath,
  onRequestRestore,
  onClose,
  restoring,
  restoreDisabled,
}: VersionDiffViewProps) {
  const { files, loading, error } = useVersionDiff(root, hash)
  return (
    <section className="version-diff" aria-label="Changed files">
      <header className="version-diff__header">
        <History size={12} aria-hidden />
        <span className="version-diff__title">Changed files</span>
        <span className="version-diff__spacer" />
        {onRequestRestore && (
          <RestoreVersionButton
            restoring={restoring}
            restoreDisabled={restoreDisabled}
            onRequestRestore={onRequestRestore}
          />
        )}
        {onClose && <IconButton icon={X} label="Close diff" size="sm" onClick={onClose} />}
      </header>
      <div className="version-diff__page">
        <div className="version-diff__column">
          {loading && files.length === 0 ? (
            <p className="version-diff__note">
              <LoaderCircle size={14} className="version-diff__spin" aria-hidden />
              Loading changes…
            </p>
          ) : error && files.length === 0 ? (
            <p className="version-diff__error" role="alert">
              {error}
            </p>
          ) : files.length === 0 ? (
            <p className="version-diff__note">No file changes in this version.</p>
          ) : (
            files.map((file) => (
              <ChangedFileSection
                key={(file.oldPath ?? "") + ":" + file.path}
                file={file}
                root={root}
                hash={hash}
                reveal={file.path === revealPath}
              />
            ))
          )}
        </div>
      </div>
    </section>
  )
}

export function ChangedFileSection({
  file,
  root,
  hash,
  reveal,
}: {
  file: DiffFile
  root: string
  hash: string
  reveal: boolean
}) {
  const [expanded, setExpanded] = useState(true)
  const [highlighted, setHighlighted] = useState(false)
  const section = useRef<HTMLElement>(null)
  useEffect(() => {
    if (!reveal) return
    setExpanded(true)
    setHighlighted(true)
    const frame = requestAnimationFrame(() => section.current?.scrollIntoView({ block: "start", behavior: "smooth" }))
    const timer = window.setTimeout(() => setHighlighted(false), REVEAL_HIGHLIGHT_MS)
    return () => {
      cancelAnimationFrame(frame)
      window.clearTimeout(timer)
    }
  }, [reveal])
  const pair = useVersionFilePair(root, hash, file.path, file.oldPath, expanded && !file.binary)
  return (
    <section
      ref={section}
      aria-label={"Changed file " + file.path}
      className={"version-file" + (highlighted ? " version-file--revealed" : "")}
    >
      <button
        type="button"
        className="version-file__header"
        aria-expanded={expanded}
        aria-label={(expanded ? "Collapse " : "Expand ") + file.path}
        onClick={() => setExpanded((was) => !was)}
      >
        <ChevronDown size={13} className={expanded ? undefined : "version-file__chevron--collapsed"} aria-hidden />
        <span className="version-file__path" title={file.path}>
          {file.path}
        </span>
        <span className="version-file__added">{"+" + file.added.toLocaleString()}</span>
        <span className="version-file__removed">{"−" + file.removed.toLocaleString()}</span>
        <ChangeBar added={file.added} removed={file.removed} />
      </button>
      {expanded && (
        <div className="version-file__body">
          {file.binary ? (
            <p className="version-diff__note">Binary file — not shown.</p>
          ) : !pair ? (
            <p className="version-diff__note">Loading changes…</p>
          ) : (
            <VersionDiffEditor path={file.path} original={pair.original} modified={pair.modified} />
          )}
        </div>
      )}
    </section>
  )
}

export function ChangeBar({ added, removed }: { added: number; removed: number }) {
  const squares = changeBarSquares(added, removed)
  if (!squares) return null
  const kinds = Array.from({ length: CHANGE_BAR_SQUARES }, (_, i) =>
    i < squares.green ? "added" : i < squares.green + squares.red ? "removed" : "none",
  )
  return (
    <span className="change-bar" aria-hidden>
      {kinds.map((kind, i) => (
        <span key={i} className={"change-bar__square change-bar__square--" + kind} />
      ))}
    </span>
  )
}

export function RestoreVersionButton({
  restoring,
  restoreDisabled,
  onRequestRestore,
}: {
  restoring: boolean
  restoreDisabled: boolean
  onRequestRestore: () => void
}) {
  return (
    <Button
      variant="secondary"
      size="sm"
      icon={RotateCcw}
      disabled={restoring || restoreDisabled}
      title={restoreDisabled ? "Resolve disk conflicts before restoring" : "Restore your project to this version"}
      onClick={onRequestRestore}
    >
      {restoring ? "Restoring…" : "Restore this version"}
    </Button>
  )
}
