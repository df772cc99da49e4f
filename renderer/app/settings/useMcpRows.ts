// Loads the MCP rows through the assistant bridge when the section opens, and runs the row actions.
import { useEffect, useState } from "react"
import { getAgentClient } from "../../assistant/agentBridge"
import type { AgentClient } from "../../assistant/agentClient"
import { mcpRowFrom, verificationFrom, withConnection, type McpRow } from "./mcpRows"

const UNAVAILABLE = "The agent bridge is unavailable."
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : [])
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error))

async function loadRows(bridge: AgentClient): Promise<McpRow[]> {
  const connections = list(await bridge.mcpConnectionStatuses().catch(() => []))
  const statuses = await bridge.mcpIntegrationStatuses().catch(() => null)
  if (Array.isArray(statuses) && statuses.length > 0)
    return statuses.flatMap((s) => {
      const row = mcpRowFrom(s)
      return row ? [withConnection(row, connections)] : []
    })
  const integrations = list(await bridge.mcpIntegrations().catch(() => []))
  const names = integrations.map((i) => (typeof i === "string" ? i : (i as { integration?: string })?.integration))
  return Promise.all(
    names
      .filter((n): n is string => typeof n === "string")
      .map(async (integration) => {
        try {
          const row = mcpRowFrom(await bridge.mcpIntegrationStatus(integration))
          return withConnection(row ?? emptyRow(integration), connections)
        } catch (error) {
          return { ...emptyRow(integration), error: messageOf(error) }
        }
      }),
  )
}

const emptyRow = (integration: string): McpRow => ({
  integration,
  configPath: "",
  active: false,
  installed: false,
  configIssue: "",
})

export function useMcpRows() {
  const [rows, setRows] = useState<McpRow[] | null>(null)

  useEffect(() => {
    const bridge = getAgentClient()
    if (!bridge) {
      setRows([])
      return
    }
    let live = true
    void loadRows(bridge).then(
      (loaded) => live && setRows(loaded),
      () => live && setRows([]),
    )
    const stop = bridge.onMcpConnectionStatus?.((status) =>
      setRows((was) => was && was.map((row) => withConnection(row, [status]))),
    )
    return () => {
      live = false
      stop?.()
    }
  }, [])

  const patch = (integration: string, change: Partial<McpRow>) =>
    setRows((was) => was && was.map((row) => (row.integration === integration ? { ...row, ...change } : row)))

  const reload = async (bridge: AgentClient, integration: string) => {
    const row = mcpRowFrom(await bridge.mcpIntegrationStatus(integration))
    if (row) patch(integration, { ...row, busy: false, error: undefined })
  }

  const act = async (integration: string, mark: "busy" | "verifying", run: (bridge: AgentClient) => Promise<void>) => {
    patch(integration, { [mark]: true, error: undefined })
    const bridge = getAgentClient()
    try {
      if (!bridge) throw new Error(UNAVAILABLE)
      await run(bridge)
    } catch (error) {
      patch(integration, { error: messageOf(error) })
    } finally {
      patch(integration, { [mark]: false })
    }
  }

  return {
    rows,
    install: (integration: string) =>
      act(integration, "busy", async (bridge) => {
        await bridge.installMcpIntegration(integration)
        await reload(bridge, integration)
      }),
    repair: (integration: string) =>
      act(integration, "busy", async (bridge) => {
        const results = list(await bridge.verifyLiveMcpIntegrations({ integrations: [integration], repair: true }))
        const match = results.map(mcpRowFrom).find((row) => row?.integration === integration)
        if (match) patch(integration, match)
        else await reload(bridge, integration)
      }),
    remove: (integration: string) =>
      act(integration, "busy", async (bridge) => {
        await bridge.removeMcpIntegration(integration)
        await reload(bridge, integration)
      }),
    verify: (integration: string) =>
      act(integration, "verifying", async (bridge) => {
        patch(integration, { verification: verificationFrom(await bridge.verifyMcpIntegration(integration)) })
      }),
  }
}
