// The toolbar's "History" button and its popover: a named version saved on request, then the project's saved
// versions, newest first, each with what it changed. Choosing a version or one of its files opens it in the version
// tab.
import "./history.css"
import { useRef, useState, type KeyboardEvent } from "react"
import { AlertTriangle, History } from "lucide-react"
import { EmptyState, pagePoint, Popover } from "../../core/kit"
import type { VersionEntry } from "../../core/project/projectTypes"
import { keepTypingFocus } from "../../core/shell/typedKeys"
import { useVersionHistory } from "../../core/project/useVersionHistory"
import {
  formatVersionDate,
  restoreListLabel,
  versionListLabel,
  type VersionSummary,
} from "../../core/project/versionSummary"
import { HistorySaveForm } from "./HistorySaveForm"
import { useVersionSummaries } from "./useVersionSummaries"

export type OpenVersion = (version: VersionEntry, path?: string) => void

type HistoryProps = {
  projectRoot: string | null
  onOpenVersion: OpenVersion
  hasHistoryConflicts: boolean
  activeVersionHash: string | null
  /** Brings the disk up to what the user sees before a version is saved; rejects with the reason it cannot. */
  prepareSave?: () => Promise<void>
}

export function HistoryButton(props: HistoryProps) {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null)
  const area = useRef<HTMLSpanElement>(null)
  const toggle = () => {
    if (at) return setAt(null)
    const box = area.current!.getBoundingClientRect()
    setAt(pagePoint({ clientX: box.left, clientY: box.bottom + 6 }))
  }
  return (
    <span ref={area} className="history-button">
      <button
        type="button"
        className="history-button__button"
        title="Version history"
        aria-label="Version history"
        aria-pressed={at !== null}
        onMouseDown={keepTypingFocus}
        onClick={toggle}
      >
        <History size={13} aria-hidden />
        History
      </button>
      {at && (
        <Popover
          onClose={() => setAt(null)}
          closeOnEscape
          insideRef={area}
          point={at}
          width={360}
          estHeight={420}
          padding="none"
          role="dialog"
          ariaLabel="Version history"
        >
          <HistoryPanel
            {...props}
            onOpenVersion={(version, path) => {
              setAt(null)
              props.onOpenVersion(version, path)
            }}
          />
        </Popover>
      )}
    </span>
  )
}

export function HistoryPanel({
  projectRoot,
  onOpenVersion,
  hasHistoryConflicts,
  activeVersionHash,
  prepareSave,
}: HistoryProps) {
  const history = useVersionHistory(projectRoot)
  const summaries = useVersionSummaries(projectRoot, history.versions, history.getDiff)
  const [prepareError, setPrepareError] = useState<string | null>(null)
  const save = async (label: string) => {
    setPrepareError(null)
    try {
      await prepareSave?.()
    } catch (failure) {
      setPrepareError(failure instanceof Error ? failure.message : String(failure))
      return null
    }
    return history.save(label)
  }
  const error = prepareError ?? history.error
  if (!history.available)
    return (
      <div className="history-panel">
        <header className="history-panel__header">History</header>
        <EmptyState title="Open a manuscript folder to save and restore versions." />
      </div>
    )
  const count = history.versions.length
  return (
    <div className="history-panel">
      <header className="history-panel__header">
        History
        {count > 0 && <span className="history-panel__count">{`${count} version${count > 1 ? "s" : ""}`}</span>}
      </header>
      <HistorySaveForm saving={history.saving} onSave={save} />
      <div className="history-panel__list">
        {hasHistoryConflicts && (
          <p className="history-panel__conflict">
            <AlertTriangle size={12} aria-hidden />
            Resolve disk conflicts before restoring a version.
          </p>
        )}
        {error && <p className="history-panel__error">{error}</p>}
        {history.loading && <p className="history-panel__note">Loading versions…</p>}
        {!history.loading && !error && count === 0 && <p className="history-panel__note">No version history yet.</p>}
        {history.versions.map((version) => (
          <HistoryVersionRow
            key={version.hash}
            version={{ ...version, message: restoreListLabel(version.message.trim(), history.versions) }}
            summary={summaries.get(version.hash)}
            onOpenVersion={onOpenVersion}
            active={version.hash === activeVersionHash}
          />
        ))}
      </div>
    </div>
  )
}

export function HistoryVersionRow({
  version,
  summary,
  onOpenVersion,
  active,
}: {
  version: VersionEntry
  summary: VersionSummary | undefined
  onOpenVersion: OpenVersion
  active: boolean
}) {
  const [expanded, setExpanded] = useState(false)
  const label = versionListLabel(version)
  const date = formatVersionDate(version.date)
  const files = summary && !summary.loading ? summary.files : []
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return
    event.preventDefault()
    onOpenVersion(version)
  }
  const line = (quiet: boolean) => (
    <SummaryLine summary={summary} quiet={quiet} expanded={expanded} onToggle={() => setExpanded((was) => !was)} />
  )
  return (
    <div
      role="button"
      tabIndex={0}
      title="Open changed files"
      aria-current={active ? "true" : undefined}
      className={"history-row" + (active ? " history-row--active" : "")}
      onClick={() => onOpenVersion(version)}
      onKeyDown={onKeyDown}
    >
      <div className="history-row__main">
        <div className="history-row__first">
          {label ? (
            <span className="history-row__label" title={label}>
              {label}
            </span>
          ) : (
            line(false)
          )}
        </div>
        <div className="history-row__second">
          {date}
          {label && (
            <>
              <span aria-hidden>·</span>
              {line(true)}
            </>
          )}
        </div>
      </div>
      {files.length > 0 && (
        <div className="history-row__totals">
          <span className="history-row__added">{"+" + files.reduce((sum, file) => sum + file.added, 0)}</span>
          <span className="history-row__removed">{"−" + files.reduce((sum, file) => sum + file.removed, 0)}</span>
        </div>
      )}
      {expanded &&
        files.slice(1).map((file) => (
          <button
            key={file.path}
            type="button"
            className="history-row__file"
            title={"Open diff — " + file.path}
            onClick={(event) => {
              event.stopPropagation()
              onOpenVersion(version, file.path)
            }}
          >
            <span className="history-row__status">{file.status}</span>
            <span className="history-row__path">{file.path}</span>
            <span>{`+${file.added} / −${file.removed}`}</span>
          </button>
        ))}
    </div>
  )
}

function SummaryLine({
  summary,
  quiet,
  expanded,
  onToggle,
}: {
  summary: VersionSummary | undefined
  quiet: boolean
  expanded: boolean
  onToggle: () => void
}) {
  const className = "history-summary" + (quiet ? " history-summary--quiet" : "")
  if (!summary || summary.loading) return <span className={className}>Checking changed files…</span>
  if (summary.error) return <span className={className + " history-summary--error"}>Changed files unavailable.</span>
  const [first, ...rest] = summary.files
  if (!first) return <span className={className}>No file changes.</span>
  return (
    <span className={className}>
      <span className="history-summary__file" title={first.path}>
        {first.status + " " + first.path}
      </span>
      {rest.length > 0 && (
        <>
          <span aria-hidden>·</span>
          <button
            type="button"
            className="history-summary__toggle"
            aria-expanded={expanded}
            onClick={(event) => {
              event.stopPropagation()
              onToggle()
            }}
          >
            {expanded ? "show less" : `${rest.length} more file${rest.length === 1 ? "" : "s"}`}
          </button>
        </>
      )}
    </span>
  )
}
