// The build's diagnostics by severity, each with a jump to its source and a hand-off to the assistant, above
// the raw compiler output.
import { useState } from "react"
import {
  AlertCircle,
  AlertTriangle,
  ArrowLeft,
  Info,
  LoaderCircle,
  RotateCw,
  Sparkles,
  type LucideIcon,
} from "lucide-react"
import { Button, EmptyState, Tabs } from "../../core/kit"
import { countBySeverity, issueJumpTarget, type CompileIssue, type CompileSeverity } from "./compileLog"
import { keepTypingFocus } from "../../core/shell/typedKeys"

type Tab = "all" | CompileSeverity

type CompileLogViewProps = {
  issues: CompileIssue[]
  rawLog: string
  compileTarget: string | null
  canReachSource?: (path: string) => boolean
  busy: boolean
  onJump?: (issue: CompileIssue) => void
  onExplain?: (issue: CompileIssue) => void
  onRecompile?: () => void
  onBack?: () => void
}

const SEVERITY_ICONS: Record<CompileSeverity, LucideIcon> = { error: AlertCircle, warning: AlertTriangle, info: Info }
const TAB_NAMES: Record<CompileSeverity, string> = { error: "error", warning: "warning", info: "info" }

export function CompileLogView(props: CompileLogViewProps) {
  const { issues, rawLog, busy, onRecompile, onBack } = props
  const [tab, setTab] = useState<Tab>("all")
  const counts = countBySeverity(issues)
  const shown = tab === "all" ? issues : issues.filter((issue) => issue.severity === tab)
  const tabs = [
    { id: "all", label: "All logs", trailing: <TabCount n={issues.length} /> },
    { id: "error", label: "Errors", trailing: <TabCount n={counts.error} /> },
    { id: "warning", label: "Warnings", trailing: <TabCount n={counts.warning} /> },
    { id: "info", label: "Info", trailing: <TabCount n={counts.info} /> },
  ]
  return (
    <section className="compile-log" aria-label="Compile log">
      {(onRecompile || onBack) && (
        <div className="compile-log__header">
          {onRecompile && (
            <Button
              variant="secondary"
              size="sm"
              icon={busy ? LoaderCircle : RotateCw}
              className={busy ? "compile-toolbar__busy" : undefined}
              disabled={busy}
              onClick={onRecompile}
            >
              {busy ? "Compiling…" : "Recompile"}
            </Button>
          )}
          {onBack && (
            <Button variant="ghost" size="sm" icon={ArrowLeft} onClick={onBack}>
              Back to PDF
            </Button>
          )}
        </div>
      )}
      <Tabs tabs={tabs} active={tab} onSelect={(id) => setTab(id as Tab)} ariaLabel="Log severity" />
      <div className="compile-log__body">
        {shown.length === 0 ? (
          <EmptyState
            title={
              issues.length === 0
                ? "No problems — the compile was clean."
                : `No ${TAB_NAMES[tab as CompileSeverity]} messages.`
            }
          />
        ) : (
          <ul className="compile-log__list">
            {shown.map((issue, i) => (
              <IssueRow key={i} issue={issue} {...props} />
            ))}
          </ul>
        )}
        {rawLog.trim() !== "" && (
          <details className="compile-log__raw">
            <summary>Raw compiler output</summary>
            <pre>{rawLog}</pre>
          </details>
        )}
      </div>
    </section>
  )
}

const TabCount = ({ n }: { n: number }) => <span className="compile-log__count">{n}</span>

function IssueRow({
  issue,
  compileTarget,
  canReachSource,
  onJump,
  onExplain,
}: CompileLogViewProps & { issue: CompileIssue }) {
  const Icon = SEVERITY_ICONS[issue.severity]
  const file = issue.file ?? compileTarget
  const jump = issueJumpTarget(issue, compileTarget)
  const jumpText = jump ? `${jump.file}:${jump.line}` : ""
  const reachable = !!jump && (!canReachSource || canReachSource(jump.file))
  return (
    <li className={`compile-log__row compile-log__row--${issue.severity}`} tabIndex={0}>
      <Icon size={14} className="compile-log__icon" aria-label={issue.severity} />
      <div className="compile-log__text">
        <div className="compile-log__message">{issue.message}</div>
        {issue.detail && <div className="compile-log__detail">{issue.detail}</div>}
        <div className="compile-log__place">
          {file && <span>{file + (issue.line !== null ? ":" + issue.line : "")}</span>}
          {jump && jump.file !== file && <span>{"Fix in " + jumpText}</span>}
          {issue.count > 1 && <span>{"×" + issue.count}</span>}
        </div>
      </div>
      <div className="compile-log__actions">
        {onJump && reachable && (
          <Button
            variant="ghost"
            size="sm"
            title={"Jump to " + jumpText}
            onMouseDown={keepTypingFocus}
            onClick={() => onJump(issue)}
          >
            Jump to source
          </Button>
        )}
        {onExplain && (
          <Button variant="ghost" size="sm" icon={Sparkles} onClick={() => onExplain(issue)}>
            Explain with AI
          </Button>
        )}
      </div>
    </li>
  )
}
