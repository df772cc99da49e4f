// Agent MCP targets as the assistant bridge reports them, and the integrations still to come.
import { Calendar, Check, GitBranch, Library, Loader2 } from "lucide-react"
import { Button, SettingBlock } from "../../core/kit"
import { AGENT_MCP_INTEGRATIONS } from "../../assistant/agentContract"
import { mcpRowStatus, type McpRow } from "./mcpRows"
import { useMcpRows } from "./useMcpRows"

const OTHER_INTEGRATIONS = [
  { icon: Library, name: "Zotero", description: "Sync your reference library" },
  { icon: Calendar, name: "Calendar (.ics)", description: "Subscribe to your deadlines" },
  { icon: GitBranch, name: "GitHub", description: "Sync drafts to a repository" },
]

export function IntegrationsSection() {
  const mcp = useMcpRows()
  return (
    <>
      <SettingBlock label="Agent MCP" description="Connect Fenk workspace tools to local agent apps." />
      {mcp.rows === null ? (
        <div className="settings__muted">Checking MCP integrations…</div>
      ) : mcp.rows.length === 0 ? (
        <div className="settings__muted">No supported local agent MCP targets found.</div>
      ) : (
        <ul className="settings__list">
          {mcp.rows.map((row) => (
            <McpRowView key={row.integration} row={row} actions={mcp} />
          ))}
        </ul>
      )}
      <SettingBlock label="Other integrations" />
      <ul className="settings__list">
        {OTHER_INTEGRATIONS.map(({ icon: Icon, name, description }) => (
          <li key={name} className="settings__list-row">
            <Icon size={16} aria-hidden />
            <span className="settings__list-text">
              <span className="settings__list-name">{name}</span>
              <span className="settings__muted">{description}</span>
            </span>
            <Button variant="secondary" size="sm">
              Connect
            </Button>
          </li>
        ))}
      </ul>
    </>
  )
}

type RowActions = ReturnType<typeof useMcpRows>

function McpRowView({ row, actions }: { row: McpRow; actions: RowActions }) {
  const status = mcpRowStatus(row)
  const name = AGENT_MCP_INTEGRATIONS.find((i) => i.name === row.integration)?.displayName ?? row.integration
  const locked = row.busy || row.verifying
  const main = row.needsUpdate ? "Repair" : row.installed ? "Reinstall" : "Install"
  return (
    <li className="settings__list-row">
      <span className={`settings__dot settings__dot--${status.tone}`} aria-hidden />
      <span className="settings__list-text">
        <span className="settings__list-name">{name}</span>
        <span className={status.error ? "settings__error" : "settings__muted"}>{status.text}</span>
        {row.configPath && <span className="settings__path">{row.configPath}</span>}
      </span>
      <Button
        variant="ghost"
        size="sm"
        disabled={!row.installed || row.needsUpdate || locked}
        onClick={() => void actions.verify(row.integration)}
      >
        {row.verifying ? (
          <>
            <Loader2 size={12} className="settings__spin" aria-hidden /> Verifying
          </>
        ) : (
          "Verify"
        )}
      </Button>
      <Button
        variant="secondary"
        size="sm"
        disabled={locked}
        onClick={() => void (row.needsUpdate ? actions.repair(row.integration) : actions.install(row.integration))}
      >
        {row.busy ? (row.needsUpdate ? "Repairing" : "Working") : main}
      </Button>
      {row.installed && (
        <Button variant="ghost" size="sm" disabled={locked} onClick={() => void actions.remove(row.integration)}>
          Remove
        </Button>
      )}
      {row.verification?.verified && <Check size={14} aria-label="Verified" />}
    </li>
  )
}
