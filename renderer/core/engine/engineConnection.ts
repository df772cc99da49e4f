// One run of the engine connection: the shell's engine status wins for good once it arrives; until then
// the run probes the engine's /health itself. A run ends when it is disposed (unmount or a new attempt).
//
//   connecting ──► warming ──► ready ──┐
//        │            │          │     │ (host "failed", no engine info, start-up limit,
//        └────────────┴──────────┴─────┴──► unreachable ──(retry timer or retry())──► new run
import type { EngineStatusEvent, FenkBridge } from "../bridge/bridge"
import { EngineClient } from "./engineClient"
import type { EngineInfo } from "./engineTransport"

export type EngineConnectionStatus = "connecting" | "warming" | "ready" | "unreachable"

/// Dispatched on the window when the connection is ready again after having been unreachable.
export const ENGINE_RECOVERED_EVENT = "engine:recovered"

export const ENGINE_INFO_ATTEMPTS = 12
export const ENGINE_INFO_INTERVAL_MS = 400
export const HEALTH_TIMEOUT_MS = 4000
export const HEALTH_DEADLINE_MS = 60000
export const HEALTH_POLL_INITIAL_MS = 300
export const HEALTH_POLL_MAX_MS = 2000
export const HEALTH_FAILURES_AFTER_SUCCESS = 5
export const READY_RECHECK_MS = 10000
export const READY_FAILURES = 2
export const RECONNECT_DELAY_INITIAL_MS = 2000
export const RECONNECT_DELAY_MAX_MS = 15000

/// What survives from one run to the next.
export type ConnectionMemory = { reconnectDelay: number | null; wasUnreachable: boolean }

export type ConnectionRunOptions = {
  bridge: () => FenkBridge | undefined
  memory: ConnectionMemory
  publish: (status: EngineConnectionStatus, client: EngineClient | null) => void
  startNewRun: () => void
  win?: Window
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export function nextPollPause(pause: number) {
  return Math.min(HEALTH_POLL_MAX_MS, Math.round(pause * 1.5))
}

export function nextReconnectDelay(previous: number | null) {
  return previous === null ? RECONNECT_DELAY_INITIAL_MS : Math.min(RECONNECT_DELAY_MAX_MS, previous * 2)
}

const HOST_STATUSES = new Set(["starting", "warming", "ready", "restarting", "failed"])

function isStatusEvent(value: unknown): value is EngineStatusEvent {
  return (
    typeof value === "object" && value !== null && HOST_STATUSES.has((value as { status?: unknown }).status as string)
  )
}

function isEngineInfo(value: unknown): value is EngineInfo {
  return typeof value === "object" && value !== null && typeof (value as EngineInfo).baseUrl === "string"
}

/// Asks the bridge for the engine's address up to 12 times, 400 ms apart; a missing bridge is no answer.
export async function waitForEngineInfo(bridge: () => FenkBridge | undefined, stopped: () => boolean = () => false) {
  for (let attempt = 0; attempt < ENGINE_INFO_ATTEMPTS; attempt++) {
    if (attempt > 0) await sleep(ENGINE_INFO_INTERVAL_MS)
    if (stopped()) return null
    try {
      const info = await bridge()?.getEngineInfo?.()
      if (isEngineInfo(info)) return info
    } catch {
      // No connection yet: ask again.
    }
  }
  return null
}

async function probe(client: EngineClient): Promise<{ ready?: unknown } | null> {
  try {
    const reply = await client.health(HEALTH_TIMEOUT_MS)
    return typeof reply === "object" && reply !== null ? reply : null
  } catch {
    return null
  }
}

/// Starts one run; returns its dispose function.
export function startConnectionRun({
  bridge,
  memory,
  publish,
  startNewRun,
  win = window,
}: ConnectionRunOptions): () => void {
  let disposed = false
  let lastStatus: EngineConnectionStatus | null = null
  let retryTimer: ReturnType<typeof setTimeout> | null = null
  let hostStatusSeen = false
  let hostClient: EngineClient | null = null

  const clearRetry = () => {
    if (retryTimer !== null) clearTimeout(retryTimer)
    retryTimer = null
  }

  const setConnectionStatus = (status: EngineConnectionStatus, client: EngineClient | null) => {
    if (status === lastStatus) return
    lastStatus = status
    if (status === "ready") {
      if (memory.wasUnreachable) win.dispatchEvent(new CustomEvent(ENGINE_RECOVERED_EVENT))
      memory.wasUnreachable = false
      memory.reconnectDelay = null
      // A retry still pending from an earlier unreachable would throw this connection away.
      clearRetry()
    } else if (status === "unreachable") {
      memory.wasUnreachable = true
      memory.reconnectDelay = nextReconnectDelay(memory.reconnectDelay)
      clearRetry()
      retryTimer = setTimeout(() => {
        retryTimer = null
        if (!disposed) startNewRun()
      }, memory.reconnectDelay)
    }
    publish(status, client)
  }

  const handleHostStatus = async (event: EngineStatusEvent) => {
    if (disposed) return
    hostStatusSeen = true
    switch (event.status) {
      case "starting":
      case "restarting":
        hostClient = null
        setConnectionStatus("connecting", null)
        return
      case "warming":
        setConnectionStatus("warming", null)
        return
      case "ready": {
        if (!hostClient) {
          const info = await waitForEngineInfo(bridge, () => disposed)
          if (info && !hostClient) hostClient = new EngineClient(info)
        }
        if (hostClient && !disposed) setConnectionStatus("ready", hostClient)
        return
      }
      case "failed":
        hostClient = null
        setConnectionStatus("unreachable", null)
        return
      default: {
        const unknown: never = event.status
        return unknown
      }
    }
  }

  const probeSet = (status: EngineConnectionStatus, client: EngineClient | null) => {
    if (!hostStatusSeen) setConnectionStatus(status, client)
  }

  const readyLoop = async (client: EngineClient) => {
    let failures = 0
    while (!disposed) {
      await sleep(READY_RECHECK_MS)
      if (disposed) return
      const answer = await probe(client)
      if (disposed) return
      if (answer) {
        failures = 0
        continue
      }
      failures += 1
      if (failures >= READY_FAILURES) {
        probeSet("unreachable", null)
        return
      }
    }
  }

  const probeEngine = async () => {
    const info = await waitForEngineInfo(bridge, () => disposed)
    if (disposed) return
    if (!info) {
      probeSet("unreachable", null)
      return
    }
    const client = new EngineClient(info)
    const deadline = Date.now() + HEALTH_DEADLINE_MS
    let answered = false
    let failures = 0
    let pause = HEALTH_POLL_INITIAL_MS
    while (!disposed && Date.now() < deadline) {
      const answer = await probe(client)
      if (disposed) return
      if (answer) {
        answered = true
        failures = 0
        if (answer.ready !== false) {
          probeSet("ready", client)
          return readyLoop(client)
        }
        probeSet("warming", client)
      } else {
        failures += 1
        if (answered && failures >= HEALTH_FAILURES_AFTER_SUCCESS) {
          probeSet("unreachable", null)
          return
        }
      }
      await sleep(pause)
      pause = nextPollPause(pause)
    }
    if (!disposed) probeSet("unreachable", null)
  }

  setConnectionStatus("connecting", null)
  const current = bridge()
  let unsubscribe: (() => void) | undefined
  try {
    unsubscribe = current?.onEngineStatus?.((event) => {
      if (isStatusEvent(event)) void handleHostStatus(event)
    })
  } catch {
    unsubscribe = undefined
  }
  Promise.resolve()
    .then(() => current?.getEngineStatus?.())
    .then(
      (answer) => {
        if (isStatusEvent(answer) && !disposed && !hostStatusSeen) void handleHostStatus(answer)
      },
      () => {},
    )
  void probeEngine()

  return () => {
    disposed = true
    clearRetry()
    unsubscribe?.()
  }
}
