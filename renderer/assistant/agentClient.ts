// The assistant's client of the engine: the member `agent` of the host bridge. Every operation is a request to
// the engine on loopback with the session token, except the attachment picker (a host dialog). Turns come back
// as a stream of events; valid ones go to every subscriber, whatever their conversation.
import { createEmitter } from "../core/bridge/emitter"
import type { AgentConfig, AgentConfigUpdate } from "../core/stores/agentConfigBridge"
import { AGENT_MCP_INTEGRATIONS } from "./agentContract"
import { isAgentStreamEnvelope, type AgentStreamEnvelope } from "./agentEvents"
import type { AgentProviderId } from "../core/stores/agentProviders"
import { readEventStream } from "./sseReader"

export const ENGINE_REQUEST_TIMEOUT_MS = 30000
export const AGENT_SLOW_TIMEOUT_MS = 120000
export const ENGINE_WAIT_MS = 20000
export const ENGINE_POLL_MS = 400
export const PERMISSION_ROUTE_CAP = 512

export const MCP_UNAVAILABLE = "External agent MCP integrations are not available in this build yet"

export type PermissionDecision = "allow" | "always-allow" | "deny"

export type AgentTurnRequest = {
  conversationId: string
  provider: AgentProviderId
  prompt: string
  model?: string
  turnId: string
  workingDirectory?: string
  attachments?: string[]
  webTools?: boolean
  /// What the user had on screen in the panel the turn was sent from, sampled at that send; absent without one.
  appContext?: unknown
}

export type AgentProviderStatus = {
  provider: AgentProviderId
  id: AgentProviderId
  installed: boolean
  authenticated: boolean
  status: string
  detail: string
}

export type AgentModel = { provider: AgentProviderId; id: string; label: string; isDefault?: boolean; detail?: string }
export type EngineConversation = { id: string; title?: string; updatedAt: number; titleCustom: boolean }
/// `interrupted`: an answer the engine cut off (it stopped, or was stopped, before the answer ended).
export type TranscriptMessage = { role: "user" | "assistant"; text: string; events?: unknown[]; interrupted?: boolean }

export type McpIntegrationStatus = {
  integration: string
  configPath: string
  active: boolean
  installed: boolean
  configIssue: string
}

export type AgentClientDeps = {
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>
  pickFiles: (options: { title: string; multiple: boolean }) => Promise<string[]>
  fetch?: typeof fetch
  sleep?: (ms: number) => Promise<void>
  now?: () => number
}

type Connection = { baseUrl: string; token: string }

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

async function errorText(response: Response): Promise<string> {
  try {
    const body: unknown = JSON.parse(await response.text())
    if (typeof body === "object" && body !== null && typeof (body as { detail?: unknown }).detail === "string")
      return (body as { detail: string }).detail
  } catch {
    // Not JSON: the status says it.
  }
  return `engine returned ${response.status}`
}

export function createAgentClient(deps: AgentClientDeps) {
  const doFetch = deps.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init))
  const sleep = deps.sleep ?? defaultSleep
  const now = deps.now ?? Date.now
  const routes = new Map<string, string>()
  const sessions = new Set<string>()
  const events = createEmitter<AgentStreamEnvelope>()
  const providerStatuses = createEmitter<AgentProviderStatus>()
  const configs = createEmitter<AgentConfig>()
  const mcpConnections = createEmitter<unknown>()

  async function waitForEngine(timeoutMs = ENGINE_WAIT_MS): Promise<Connection> {
    const deadline = now() + timeoutMs
    for (;;) {
      try {
        const answer = (await deps.invoke("engine_connection")) as Partial<Connection> | null
        if (answer && typeof answer.baseUrl === "string" && answer.baseUrl !== "") return answer as Connection
      } catch {
        // Not connected yet.
      }
      if (now() >= deadline) throw new Error("engine is not running")
      await sleep(ENGINE_POLL_MS)
    }
  }

  async function engineFetch<T = unknown>(
    path: string,
    {
      method = "GET",
      body,
      timeoutMs = ENGINE_REQUEST_TIMEOUT_MS,
      connection: known,
    }: { method?: string; body?: unknown; timeoutMs?: number; connection?: Connection } = {},
  ): Promise<T> {
    const connection = known ?? (await waitForEngine())
    const headers: Record<string, string> = { Authorization: `Bearer ${connection.token}` }
    if (body !== undefined) headers["Content-Type"] = "application/json"
    const controller = new AbortController()
    let timedOut = false
    const timer = setTimeout(() => {
      timedOut = true
      controller.abort()
    }, timeoutMs)
    let response: Response
    let text: string
    try {
      response = await doFetch(connection.baseUrl + path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: controller.signal,
      })
      if (!response.ok) throw new Error(await errorText(response))
      text = response.status === 204 ? "" : await response.text()
    } catch (error) {
      if (timedOut) throw new Error("engine request timed out")
      if (error instanceof Error && error.name !== "TypeError" && error.name !== "AbortError") throw error
      throw new Error("cannot reach the engine")
    } finally {
      clearTimeout(timer)
    }
    if (response.status === 204) return undefined as T
    return JSON.parse(text) as T
  }

  const opening = new Map<string, Promise<void>>()
  // The connection a session was opened with ahead of its send, for that send: under load every question to the
  // shell costs a round trip through its busy main loop.
  const openedWith = new Map<string, { connection: Promise<Connection>; known?: Connection }>()

  // One request per conversation however many ask at once: a send waits for the one opened while the library was
  // searched.
  function ensureAgentSession(conversationId: string, connection?: Connection): Promise<void> {
    if (sessions.has(conversationId)) return Promise.resolve()
    let request = opening.get(conversationId)
    if (!request) {
      request = engineFetch("/v1/agent/sessions", { method: "POST", body: { conversationId }, connection })
        .then(() => void sessions.add(conversationId))
        .finally(() => opening.delete(conversationId))
      opening.set(conversationId, request)
    }
    return request
  }

  function openSession(conversationId: string): Promise<void> {
    const opened: { connection: Promise<Connection>; known?: Connection } = { connection: waitForEngine() }
    openedWith.set(conversationId, opened)
    return opened.connection
      .then((known) => {
        opened.known = known
        return ensureAgentSession(conversationId, known)
      })
      .catch((failure: unknown) => {
        // A connection no session could be opened on is no good to the send: it asks for the engine afresh.
        if (openedWith.get(conversationId) === opened) openedWith.delete(conversationId)
        throw failure
      })
  }

  function routeAgentEvent(envelope: AgentStreamEnvelope) {
    if (envelope.event.kind === "permission-request") {
      routes.delete(envelope.event.id)
      routes.set(envelope.event.id, envelope.conversationId)
      if (routes.size > PERMISSION_ROUTE_CAP) routes.delete(routes.keys().next().value as string)
    }
    events.emit(envelope)
  }

  async function sendAgentTurn({ conversationId, appContext, ...turn }: AgentTurnRequest): Promise<void> {
    // Only the sending panel's own screen goes with a turn: a context kept between sends would tell one screen's
    // turn what another showed.
    const body = appContext == null ? turn : { ...turn, appContext }
    // With the session open and its connection known, the request leaves before this call returns: before the
    // page renders the question.
    const opened = openedWith.get(conversationId)
    openedWith.delete(conversationId)
    const connection = opened?.known ?? (await (opened?.connection.catch(() => waitForEngine()) ?? waitForEngine()))
    if (!sessions.has(conversationId)) await ensureAgentSession(conversationId, connection)
    let response: Response
    try {
      response = await doFetch(
        `${connection.baseUrl}/v1/agent/sessions/${encodeURIComponent(conversationId)}/messages`,
        {
          method: "POST",
          headers: {
            Authorization: `Bearer ${connection.token}`,
            "Content-Type": "application/json",
            Accept: "text/event-stream",
          },
          body: JSON.stringify(body),
        },
      )
    } catch {
      throw new Error("cannot reach the engine")
    }
    if (!response.ok) throw new Error(await errorText(response))
    if (!response.body) throw new Error("engine returned no event stream")
    await readEventStream(response.body, (value) => {
      if (isAgentStreamEnvelope(value)) routeAgentEvent(value)
    })
  }

  const segment = encodeURIComponent
  const mcpStatus = (integration: string): McpIntegrationStatus => ({
    integration,
    configPath: "",
    active: false,
    installed: false,
    configIssue: MCP_UNAVAILABLE,
  })

  return {
    providers: () => engineFetch<AgentProviderStatus[]>("/v1/agent/providers"),
    config: () => engineFetch<AgentConfig>("/v1/agent/config"),
    async updateConfig(update: AgentConfigUpdate) {
      const config = await engineFetch<AgentConfig>("/v1/agent/config", { method: "PATCH", body: update })
      configs.emit(config)
      return config
    },
    async probe(provider?: AgentProviderId, options: { force?: boolean } = {}) {
      const body: Record<string, unknown> = {}
      if (provider) body.provider = provider
      if (options.force) body.force = true
      const statuses = await engineFetch<AgentProviderStatus[]>("/v1/agent/probe", {
        method: "POST",
        body,
        timeoutMs: AGENT_SLOW_TIMEOUT_MS,
      })
      for (const status of statuses) providerStatuses.emit(status)
      return statuses
    },
    models: () => engineFetch<AgentModel[]>("/v1/agent/models", { timeoutMs: AGENT_SLOW_TIMEOUT_MS }),
    listConversations: async () =>
      (await engineFetch<{ conversations: EngineConversation[] }>("/v1/agent/conversations")).conversations,
    loadConversation: async (id: string) =>
      (await engineFetch<{ messages: TranscriptMessage[] }>(`/v1/agent/conversations/${segment(id)}/transcript`))
        .messages,
    async setConversationTitle(id: string, title: string, custom = true) {
      // A chat's first title goes out beside its first question, and the engine knows the conversation only once
      // its session is open: the title waits for that session, or opens it.
      const connection = await waitForEngine()
      if (!sessions.has(id)) await ensureAgentSession(id, connection)
      await engineFetch(`/v1/agent/conversations/${segment(id)}/title`, {
        method: "PUT",
        body: { title, custom },
        connection,
      })
    },
    async deleteConversation(id: string) {
      await engineFetch(`/v1/agent/conversations/${segment(id)}`, { method: "DELETE" })
    },
    send: sendAgentTurn,
    /// Opens the conversation's session ahead of its send (while the send's own work, a search, runs).
    openSession,
    pickAttachments: () => deps.pickFiles({ title: "Attach files", multiple: true }),
    cancel(conversationId: string) {
      void engineFetch(`/v1/agent/sessions/${segment(conversationId)}/interrupt`, { method: "POST", body: {} }).catch(
        () => {},
      )
    },
    async respondPermission(requestId: string, decision: PermissionDecision): Promise<boolean> {
      const conversationId = routes.get(requestId)
      if (conversationId === undefined) return false
      const reply = await engineFetch<{ handled?: unknown } | undefined>(
        `/v1/agent/sessions/${segment(conversationId)}/permissions/${segment(requestId)}`,
        { method: "POST", body: { decision } },
      )
      const handled = reply?.handled === true
      if (handled) routes.delete(requestId)
      return handled
    },
    updateAppViewContext: (_context: unknown) => {},
    permissionGrants: async (_scope: { conversationId: string; root: string }) => [] as unknown[],
    revokePermissionGrant: async (_grant: { id: string; conversationId: string }) => false,
    mcpIntegrations: async (_list?: unknown) => [] as unknown[],
    mcpIntegrationStatuses: async (_list?: unknown) => [] as unknown[],
    mcpConnectionStatuses: async (_list?: unknown) => [] as unknown[],
    verifyLiveMcpIntegrations: async (_list?: unknown) => [] as unknown[],
    setupMcpIntegrations: async (_list: unknown) => ({
      enabled: [],
      active: [],
      changes: [],
      statuses: [],
      errors: [],
    }),
    mcpIntegrationStatus: async (integration: string) => mcpStatus(integration),
    verifyMcpIntegration: async (integration: string) => ({
      ...mcpStatus(integration),
      verified: false,
      verifyIssue: MCP_UNAVAILABLE,
    }),
    installMcpIntegration: async (_integration: string, _options?: unknown): Promise<never> => {
      throw new Error(MCP_UNAVAILABLE)
    },
    removeMcpIntegration: async (_integration: string, _options?: unknown): Promise<never> => {
      throw new Error(MCP_UNAVAILABLE)
    },
    prewarm: (_provider: AgentProviderId) => {},
    onEvent: events.subscribe,
    onProviderStatus: providerStatuses.subscribe,
    onConfig: configs.subscribe,
    onMcpConnectionStatus: mcpConnections.subscribe,
    /** @internal For tests: the permission route map's size and order. */
    permissionRoutes: () => [...routes.keys()],
    knownIntegrations: AGENT_MCP_INTEGRATIONS,
  }
}

export type AgentClient = ReturnType<typeof createAgentClient>
