// The compile button and the status line beside it; they read the controller and call its actions.
import "./compile.css"
import { AlertTriangle, LoaderCircle, Play, Eye } from "lucide-react"
import { Button, Tooltip } from "../../core/kit"
import { afterTypedKeys, keepTypingFocus } from "../../core/shell/typedKeys"
import { isMarkdownPath } from "../../assistant/manuscriptPaths"
import { issueJumpTarget } from "./compileLog"
import type { CompileController } from "./useCompileController"

export function CompileToolbar({ controller }: { controller: CompileController }) {
  return (
    <div className="compile-toolbar">
      <CompileStatusLine controller={controller} />
      <CompileButton controller={controller} />
    </div>
  )
}

export function CompileButton({ controller }: { controller: CompileController }) {
  const { status, actions } = controller
  const preview = status.target !== null && isMarkdownPath(status.target)
  const label = status.busy ? "Compiling…" : preview ? "Preview" : "Compile"
  return (
    <Tooltip label={status.title} side="bottom">
      <Button
        variant="secondary"
        size="sm"
        icon={status.busy ? LoaderCircle : preview ? Eye : Play}
        className={status.busy ? "compile-toolbar__busy" : undefined}
        disabled={status.disabled}
        // The build takes what was typed up to the click, also the keys the page has not handled yet.
        onMouseDown={keepTypingFocus}
        onClick={() => void afterTypedKeys().then(() => actions.compile())}
      >
        {label}
      </Button>
    </Tooltip>
  )
}

const seconds = (elapsed: number) => (elapsed > 0 ? `${elapsed}s` : "")

export function CompileStatusLine({ controller }: { controller: CompileController }) {
  const { status, diagnostics, actions } = controller
  const { busy, elapsed, progress, error, background } = status
  const downloaded = Number(progress?.downloaded ?? 0)
  if (busy && background.busy) return <span className="compile-status">{"Background build… " + seconds(elapsed)}</span>
  if (busy && downloaded > 0)
    return (
      <span
        className="compile-status"
        title={`Fetching ${String(progress?.file ?? "")} — one-time, cached after this compile`}
      >
        {`Downloading LaTeX packages… ${downloaded}` + (elapsed > 0 ? ` · ${elapsed}s` : "")}
      </span>
    )
  if (busy)
    return (
      <span className="compile-status">
        {"Building… " + seconds(elapsed) + (elapsed > 15 ? " — first compile fetches LaTeX packages (one-time)" : "")}
      </span>
    )
  if (!error) {
    if (diagnostics.warnings === 0) {
      if (background.ready) return <span className="compile-status">PDF ready</span>
      if (background.error)
        return (
          <span className="compile-status compile-status--error" title={background.error}>
            Background build failed
          </span>
        )
      return null
    }
    return (
      <button
        type="button"
        className="compile-status compile-status--warning"
        title="View compile log"
        onClick={actions.showLog}
      >
        <AlertTriangle size={12} aria-hidden />
        {diagnostics.warnings}
      </button>
    )
  }
  const issue = diagnostics.primaryIssue
  const viewLog = (
    <button type="button" className="compile-status__link" onClick={actions.showLog}>
      View log
    </button>
  )
  if (!issue)
    return (
      <span className="compile-status compile-status--error">
        <span title={error}>{error.split("\n")[0]}</span>
        {viewLog}
      </span>
    )
  const place = (issue.file ?? status.target ?? "?") + (issue.line !== null ? ":" + issue.line : "")
  const jump = issueJumpTarget(issue, status.target)
  const jumpText = jump ? `${jump.file}:${jump.line}` : `${issue.file ?? status.target}:${issue.line ?? ""}`
  return (
    <span className="compile-status compile-status--error">
      <button
        type="button"
        className="compile-status__issue"
        title={"Jump to " + jumpText + (issue.detail ? "\n" + issue.detail : "")}
        onClick={() => actions.jumpToIssue(issue)}
      >
        {place + " " + issue.message}
      </button>
      {viewLog}
    </span>
  )
}
