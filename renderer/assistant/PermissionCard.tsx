// The card of a pending permission request: what the assistant wants to do, the proposed diff, three answers.
import { useEffect, useLayoutEffect, useRef, useState } from "react"
import type { PermissionDecision } from "./agentClient"
import { durationLabel } from "./panel/answerParts"
import { alwaysAllowLabel, PERMISSION_EXPIRY_MINUTES, type PermissionRequest } from "./permissionRequest"

export function PermissionCard({
  request,
  onRespond,
}: {
  request: PermissionRequest
  onRespond: (decision: PermissionDecision) => void
}) {
  const [understood, setUnderstood] = useState(false)
  const truncated = request.diff?.truncated === true
  const detail = [request.description, request.blockedPath].filter(Boolean).join(" ")
  return (
    <div className="agent-permission" data-testid="agent-permission-card" role="group" aria-label="Permission request">
      <div className="agent-permission__title">{request.title ?? `Allow ${request.tool}?`}</div>
      {detail && <div className="agent-permission__detail">{detail}</div>}
      {request.shownAt !== undefined && <WaitedFor since={request.shownAt} />}
      {request.diff && (
        <div className="agent-permission__diff">
          <div className="agent-permission__diff-head">
            <span>{request.diff.path}</span> <span>+{request.diff.addedLines}</span>{" "}
            <span>-{request.diff.removedLines}</span>
            {truncated && <span> preview truncated</span>}
          </div>
          <DiffText unified={request.diff.unified} />
        </div>
      )}
      {truncated && (
        <label className="agent-permission__ack">
          <input type="checkbox" checked={understood} onChange={(event) => setUnderstood(event.target.checked)} />I
          understand this preview is truncated and may omit changed lines.
        </label>
      )}
      <div className="agent-permission__actions">
        <button type="button" disabled={truncated && !understood} onClick={() => onRespond("allow")}>
          Allow
        </button>
        <button
          type="button"
          disabled={truncated}
          title={truncated ? "Always allow is disabled for truncated diff previews." : undefined}
          onClick={() => onRespond("always-allow")}
        >
          {alwaysAllowLabel(request)}
        </button>
        <button type="button" onClick={() => onRespond("deny")}>
          Deny
        </button>
      </div>
    </div>
  )
}

type DiffLineKind = "file" | "hunk" | "added" | "removed" | "context"

/// The kind of each line; "---" and "+++" name the files only before the first hunk (inside one they are a removed
/// "--" or an added "++").
function diffLineKinds(lines: string[]): DiffLineKind[] {
  let inHunk = false
  return lines.map((line) => {
    if (line.startsWith("@@")) {
      inHunk = true
      return "hunk"
    }
    if (!inHunk && (line.startsWith("+++ ") || line.startsWith("--- "))) return "file"
    if (line.startsWith("+")) return "added"
    if (line.startsWith("-")) return "removed"
    return "context"
  })
}

/// The unified diff with its removed and added lines coloured, scrolled to the first of them: the context before a
/// change may be long paragraphs that would fill the card.
function DiffText({ unified }: { unified: string }) {
  const pre = useRef<HTMLPreElement>(null)
  const lines = unified.endsWith("\n") ? unified.slice(0, -1).split("\n") : unified.split("\n")
  const kinds = diffLineKinds(lines)
  useLayoutEffect(() => {
    const box = pre.current
    const changed = box?.querySelector<HTMLElement>("[data-kind='added'], [data-kind='removed']")
    if (box && changed) box.scrollTop = changed.offsetTop - box.offsetTop - CONTEXT_ABOVE_PX
  }, [unified])
  return (
    <pre ref={pre}>
      {lines.map((line, i) => (
        <span key={i} className={`agent-permission__line agent-permission__line--${kinds[i]}`} data-kind={kinds[i]}>
          {line + "\n"}
        </span>
      ))}
    </pre>
  )
}

/// How much of the line before the first change stays in view above it.
const CONTEXT_ABOVE_PX = 18

/// How long the card has waited, counted every second, and when the engine gives up on it.
function WaitedFor({ since }: { since: number }) {
  const [now, setNow] = useState(Date.now)
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000)
    return () => clearInterval(timer)
  }, [])
  return (
    <div className="agent-permission__wait" data-testid="agent-permission-wait">
      Waiting {durationLabel(Math.max(0, now - since))} · expires after {PERMISSION_EXPIRY_MINUTES} minutes
    </div>
  )
}
