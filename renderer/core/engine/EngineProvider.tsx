import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react"
import { getBridge } from "../bridge/bridge"
import type { EngineClient } from "./engineClient"
import { startConnectionRun, type ConnectionMemory, type EngineConnectionStatus } from "./engineConnection"

export type EngineConnection = { client: EngineClient | null; status: EngineConnectionStatus; retry: () => void }

const OUTSIDE: EngineConnection = { client: null, status: "connecting", retry: () => {} }

/** @internal Tests of screens provide a fixed connection through it. */
export const EngineContext = createContext<EngineConnection>(OUTSIDE)

/// Placed once at the root: tracks the engine connection and hands screens a client while it is usable.
export function EngineProvider({ children }: { children: ReactNode }) {
  const [attempt, setAttempt] = useState(0)
  const [value, setValue] = useState<EngineConnection>(OUTSIDE)
  const memory = useRef<ConnectionMemory>({ reconnectDelay: null, wasUnreachable: false })
  const retry = useCallback(() => setAttempt((count) => count + 1), [])

  useEffect(() => {
    return startConnectionRun({
      bridge: getBridge,
      memory: memory.current,
      publish: (status, client) => setValue({ client, status, retry }),
      startNewRun: retry,
    })
  }, [attempt, retry])

  return <EngineContext.Provider value={value}>{children}</EngineContext.Provider>
}

export function useEngineConnection(): EngineConnection {
  return useContext(EngineContext)
}
