// The import progress tray at the bottom of the window: the queue's summary, its files, and cancel, hide and
// dismiss. It follows the queue wherever the user is, in a strip of its own under the screen rather than over it, so
// it never covers the page the user is reading, and folds to its pill when the user opens another tab; outside the
// queue's provider it shows nothing.
import { useEffect, useRef, useState } from "react"
import {
  ChevronUp,
  Circle,
  CircleAlert,
  CircleCheck,
  LoaderCircle,
  Minus,
  TriangleAlert,
  X,
  type LucideIcon,
} from "lucide-react"
import { IconButton } from "../core/kit"
import { useEngineStatus } from "../core/engine/useEngineStatus"
import { useOptionalImportQueue } from "../library/ImportQueueProvider"
import type { ImportCounts, ImportEntries, ImportStatus, ImportTask } from "../library/importQueue"
import { importTaskDetail, importTrayOutcome, importTraySummary } from "./importTraySummary"
import "./importTray.css"

function statusIcon(status: ImportStatus, unsearchable?: boolean): { icon: LucideIcon; tone: string } {
  switch (status) {
    case "importing":
    case "indexing":
      return { icon: LoaderCircle, tone: "working" }
    case "ready":
      return unsearchable ? { icon: CircleAlert, tone: "warning" } : { icon: CircleCheck, tone: "success" }
    case "failed":
      return { icon: TriangleAlert, tone: "warning" }
    default:
      return { icon: Circle, tone: "neutral" }
  }
}

/// How long the tray takes to slide in or out (importTray.css).
const TRAY_TRANSITION_MS = 300

/// One column of files up to two, then two and three side by side: a batch of files widens the tray rather than
/// raising it over the screen it shares the window with.
const trayWidth = (files: number) => (files <= 2 ? 420 : files <= 4 ? 680 : 1000)

/// What the tray last showed, kept while it slides out after the queue emptied.
type TrayView = { tasks: readonly ImportTask[]; counts: ImportCounts; active: boolean; collapsed: boolean }

// A file with thousands of broken entries would otherwise fill the page with them.
const SHOWN_REASONS = 100

function EntryNotes({ entries }: { entries: ImportEntries }) {
  const hidden = entries.skipped - Math.min(entries.reasons.length, SHOWN_REASONS)
  return (
    <ul className="import-tray__reasons">
      {entries.reasons.slice(0, SHOWN_REASONS).map((reason, index) => (
        <li key={index}>{reason}</li>
      ))}
      {hidden > 0 && <li className="import-tray__reasons-more">and {hidden.toLocaleString()} more</li>}
      {entries.warnings.slice(0, SHOWN_REASONS).map((warning, index) => (
        <li key={`warning-${index}`}>{warning}</li>
      ))}
    </ul>
  )
}

/// Keys the file gave that other papers had: a manuscript citing one would print the other paper; and keys it gave
/// more than one entry, which became one paper. Said in full, the first few at once and the rest on demand.
const SHOWN_KEYS = 3

const timesText = (times: number) => (times === 2 ? "twice" : `${times.toLocaleString()} times`)

function keyNotes(entries: ImportEntries): string[] {
  return [
    ...entries.renamed.map(({ fileKey, citekey }) => `${fileKey} is another paper's key: imported as ${citekey}`),
    ...entries.repeats.map(({ key, times }) => `${key} appears ${timesText(times)} in the file: merged`),
  ]
}

function KeyNotes({ notes }: { notes: readonly string[] }) {
  const [all, setAll] = useState(false)
  const shown = all ? notes.slice(0, SHOWN_REASONS) : notes.slice(0, SHOWN_KEYS)
  const more = notes.length - shown.length
  return (
    <ul className="import-tray__keys">
      {shown.map((note) => (
        <li key={note}>{note}</li>
      ))}
      {more > 0 && (
        <li>
          <button type="button" className="import-tray__skipped" onClick={() => setAll(true)} disabled={all}>
            and {more.toLocaleString()} more {more === 1 ? "key" : "keys"}
          </button>
        </li>
      )}
    </ul>
  )
}

/// "3 skipped · 1 note": what the disclosure under a list opens.
function notesLabel(entries: ImportEntries | undefined): string {
  if (!entries) return ""
  const notes = entries.warnings.length
  return [
    entries.skipped > 0 ? `${entries.skipped.toLocaleString()} skipped` : "",
    notes > 0 ? `${notes.toLocaleString()} ${notes === 1 ? "note" : "notes"}` : "",
  ]
    .filter(Boolean)
    .join(" · ")
}

function TaskRow({ task, onCancel }: { task: ImportTask; onCancel: (id: string) => void }) {
  const [showReasons, setShowReasons] = useState(false)
  const { icon: Icon, tone } = statusIcon(task.status, task.unsearchable)
  const detail = importTaskDetail(task)
  const cancellable = task.status === "queued" || task.status === "importing"
  const notes = notesLabel(task.entries)
  const keys = task.entries ? keyNotes(task.entries) : []
  return (
    <li className="import-tray__task">
      <Icon size={14} className={`import-tray__icon import-tray__icon--${tone}`} aria-hidden />
      <span className="import-tray__file">
        <span className="import-tray__name" title={task.name}>
          {task.name}
        </span>
        {detail !== null && (
          <span
            className={`import-tray__detail${task.status === "failed" || task.unsearchable ? " import-tray__detail--failed" : ""}`}
          >
            <span>{detail}</span>
            {notes && (
              <>
                <span aria-hidden> · </span>
                <button
                  type="button"
                  className="import-tray__skipped"
                  aria-expanded={showReasons}
                  title={showReasons ? "Hide the reasons" : "Show what the engine said about these entries"}
                  onClick={() => setShowReasons((was) => !was)}
                >
                  {notes}
                </button>
              </>
            )}
          </span>
        )}
        {keys.length > 0 && <KeyNotes notes={keys} />}
        {showReasons && task.entries && <EntryNotes entries={task.entries} />}
      </span>
      {cancellable && (
        <IconButton icon={X} size="sm" label={`Cancel importing ${task.name}`} onClick={() => onCancel(task.id)} />
      )}
    </li>
  )
}

/// `activeTab`: the window's active tab. Opening another one folds the tray to its pill: the user has turned to
/// something else (a reader, a manuscript), which gets the window but for the pill's strip.
export function ImportTray({ onOpenLibrary, activeTab }: { onOpenLibrary?: () => void; activeTab?: string | null }) {
  const queue = useOptionalImportQueue()
  const engineStatus = useEngineStatus()
  const [collapsed, setCollapsed] = useState(false)
  const [shown, setShown] = useState(false)
  const [, setSlidOut] = useState(0)
  const hasTasks = (queue?.tasks.length ?? 0) > 0
  const [tabShown, setTabShown] = useState(activeTab)
  if (activeTab !== tabShown) {
    setTabShown(activeTab)
    if (hasTasks) setCollapsed(true)
  }
  const last = useRef<TrayView | null>(null)
  if (queue && hasTasks) last.current = { tasks: queue.tasks, counts: queue.counts, active: queue.active, collapsed }

  useEffect(() => {
    if (hasTasks) {
      // One frame in the start position first, so the entrance transition runs.
      const frame = requestAnimationFrame(() => setShown(true))
      return () => cancelAnimationFrame(frame)
    }
    // It slides out as it came, showing what it last showed; a new run comes in expanded.
    setShown(false)
    setCollapsed(false)
    const timer = setTimeout(() => {
      last.current = null
      setSlidOut((n) => n + 1)
    }, TRAY_TRANSITION_MS)
    return () => clearTimeout(timer)
  }, [hasTasks])

  const view = last.current
  if (!queue || !view) return null
  const { tasks, counts, active } = view
  const summary = importTraySummary(tasks, counts, active)
  const outcome = importTrayOutcome(tasks, counts)
  const { icon: SummaryIcon, tone } = active
    ? { icon: LoaderCircle, tone: "working" }
    : outcome === "failure"
      ? { icon: TriangleAlert, tone: "warning" }
      : outcome === "partial"
        ? { icon: CircleAlert, tone: "warning" }
        : { icon: CircleCheck, tone: "success" }
  const dismissButton = !active && (
    <IconButton icon={X} size="sm" label="Dismiss" aria-label="Dismiss import progress" onClick={queue.dismiss} />
  )
  const icon = <SummaryIcon size={15} className={`import-tray__icon import-tray__icon--${tone}`} aria-hidden />
  const frameClass = `import-tray${shown ? " import-tray--shown" : ""}`

  const spinner = active && <LoaderCircle size={12} className="import-tray__spinner" aria-hidden />

  if (view.collapsed)
    return (
      <div className="import-tray-dock">
        <div className={`${frameClass} import-tray--collapsed`} role="status" aria-label="Import progress">
          {icon}
          <button
            type="button"
            className="import-tray__summary"
            title="Show import details"
            onClick={() => setCollapsed(false)}
          >
            {summary}
            {spinner}
          </button>
          <IconButton icon={ChevronUp} size="sm" label="Show import details" onClick={() => setCollapsed(false)} />
          {dismissButton}
        </div>
      </div>
    )

  const retryable = tasks.some((t) => t.status === "failed" && t.paperId)
  return (
    <div className="import-tray-dock">
      <section
        className={`${frameClass} import-tray--expanded`}
        style={{ ["--import-tray-width" as string]: `${trayWidth(tasks.length)}px` }}
        aria-label="Import progress"
      >
        <header className="import-tray__header">
          {icon}
          <button type="button" className="import-tray__summary" disabled={!onOpenLibrary} onClick={onOpenLibrary}>
            {summary}
            {spinner}
          </button>
          {active ? (
            <IconButton
              icon={Minus}
              size="sm"
              label="Hide — analysis continues in the background"
              onClick={() => setCollapsed(true)}
            />
          ) : (
            dismissButton
          )}
        </header>
        {active && engineStatus === "unreachable" && (
          <p className="import-tray__warning">Indexing paused — waiting for the engine to reconnect</p>
        )}
        <ul className="import-tray__tasks">
          {tasks.map((task) => (
            <TaskRow key={task.id} task={task} onCancel={queue.cancel} />
          ))}
        </ul>
        {retryable && <p className="import-tray__footer">Open the Library to retry from each reference.</p>}
      </section>
    </div>
  )
}
