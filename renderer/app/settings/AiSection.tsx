// The assistant's provider, the local agents' state, and what agents may show and use.
import { RefreshCw } from "lucide-react"
import { AGENT_PROVIDERS, type AgentProviderId } from "../../core/stores/agentProviders"
import { IconButton, SegmentedControl, SettingBlock, ToggleRow } from "../../core/kit"
import { agentSettingsStore, useAgentProvider, useAgentWebAccess } from "../../core/stores/agentSettingsStore"
import { agentPresenceSetting, useAgentPresenceVisible } from "../../core/stores/settings"
import { agentStatusText, agentStatusTone } from "./agentStatus"
import { useLocalAgents } from "./useLocalAgents"

export function AiSection() {
  const provider = useAgentProvider()
  const webAccess = useAgentWebAccess()
  const presence = useAgentPresenceVisible()
  const agents = useLocalAgents()

  return (
    <>
      <SettingBlock
        label="Default agent"
        description="Which local agent powers the Agent panel — your own subscription, no API keys."
      >
        <SegmentedControl<AgentProviderId>
          ariaLabel="Default agent"
          value={provider}
          onChange={(next) => agentSettingsStore.setProvider(next)}
          options={AGENT_PROVIDERS.map((p) => ({ value: p.id, label: p.settingsLabel }))}
        />
      </SettingBlock>
      <div className="settings__subhead">
        <span>Local agents</span>
        <IconButton
          icon={RefreshCw}
          label="Refresh local agent status"
          size="sm"
          className={agents.refreshing ? "settings__spin" : undefined}
          disabled={agents.refreshing || !agents.canRefresh}
          onClick={agents.refresh}
        />
      </div>
      {agents.statuses.length === 0 ? (
        <div className="settings__muted">Checking local agents…</div>
      ) : (
        <ul className="settings__list">
          {agents.statuses.map((status) => (
            <li key={status.id} className="settings__list-row">
              <span className={`settings__dot settings__dot--${agentStatusTone(status)}`} aria-hidden />
              <span className="settings__list-name">
                {AGENT_PROVIDERS.find((p) => p.id === status.id)?.displayName ?? status.id}
              </span>
              <span className="settings__muted">{agentStatusText(status)}</span>
            </li>
          ))}
        </ul>
      )}
      <SettingBlock
        label="Workspace presence"
        description="Show where the agent is editing inside the manuscript editor."
      />
      <ToggleRow
        label="Agent cursors"
        description="Display the visible collaborator cursor while agent edits are happening."
        checked={presence}
        onChange={(on) => agentPresenceSetting.set(on)}
      />
      <SettingBlock
        label="Web access"
        description="Allow local agents to use provider web tools for research lookups and CFP pages."
      />
      <ToggleRow
        label="Agent web tools"
        description="When off, Codex and Claude run without WebSearch, WebFetch, or Codex web search."
        checked={webAccess}
        onChange={(on) => agentSettingsStore.setWebAccess(on)}
      />
    </>
  )
}
