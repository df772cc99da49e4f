// A run of consecutive activities of one answer: open while the answer streams, folded under "Worked for …"
// afterwards.
import { useEffect, useState } from "react"
import { Check, ChevronRight, Clock, LoaderCircle, X } from "lucide-react"
import { isToolRunning, type ChatActivity } from "../turnBuilder"
import { groupHeader, toolArgumentText, valueText, type ActivityGroupPart } from "./answerParts"

export function ActivityGroup({
  group,
  live,
}: {
  group: Pick<ActivityGroupPart, "entries" | "durationMs">
  live: boolean
}) {
  const [expanded, setExpanded] = useState(live)
  useEffect(() => setExpanded(live), [live])
  if (group.entries.length === 0) return null
  return (
    <div className="assistant-activity" data-testid="assistant-activity-group">
      <button
        type="button"
        className="assistant-activity__header"
        aria-expanded={expanded}
        onClick={() => setExpanded((was) => !was)}
      >
        <ChevronRight size={12} aria-hidden className="assistant-activity__chevron" />
        {groupHeader(live, group.durationMs)}
      </button>
      {expanded && (
        <ul className="assistant-activity__rows">
          {group.entries.map((entry) => (
            <li key={entry.id}>{entry.kind === "tool" ? <ToolRow entry={entry} /> : <EntryRow entry={entry} />}</li>
          ))}
        </ul>
      )}
    </div>
  )
}

function EntryRow({ entry }: { entry: ChatActivity }) {
  const label = entry.label || (entry.kind === "progress" ? "Progress" : "Activity")
  return (
    <div className="assistant-activity__row">
      {entry.text === label || entry.text === "" ? label : `${label} · ${entry.text}`}
    </div>
  )
}

function ToolRow({ entry }: { entry: ChatActivity }) {
  const [open, setOpen] = useState(false)
  const running = isToolRunning(entry)
  const asked = valueText(entry.input)
  const found = valueText(entry.output)
  const details = !running && (entry.input !== undefined || entry.output !== undefined)
  const label = entry.label || entry.text || "Tool"
  const argument = toolArgumentText(entry.input, label)
  return (
    <div
      className={running ? "assistant-activity__row assistant-activity__row--running" : "assistant-activity__row"}
      data-testid="assistant-tool-row"
      data-status={entry.status}
    >
      <span className="assistant-activity__mark">
        {running ? (
          <LoaderCircle size={12} className="assistant-spin" aria-label="Running" />
        ) : entry.status === "completed" ? (
          <Check size={12} aria-label="Completed" />
        ) : entry.status === "failed" ? (
          <X size={12} aria-label="Failed" />
        ) : (
          <Clock size={12} aria-label="Waiting" />
        )}
      </span>
      <span className="assistant-activity__label">{label}</span>
      {argument && <span className="assistant-activity__argument">{argument}</span>}
      {details && (
        <button type="button" className="assistant-activity__toggle" onClick={() => setOpen((was) => !was)}>
          {open ? "Hide details" : "Show details"}
        </button>
      )}
      {details && open && (
        <dl className="assistant-activity__details">
          {asked !== undefined && (
            <>
              <dt>Looked for</dt>
              <dd>{asked}</dd>
            </>
          )}
          {found !== undefined && (
            <>
              <dt>Found</dt>
              <dd>{found}</dd>
            </>
          )}
        </dl>
      )}
    </div>
  )
}
