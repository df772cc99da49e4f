// A fixed engine connection for tests of screens: pass a client made over a loopback server, or none.
import type { ReactNode } from "react"
import type { EngineClient } from "../core/engine/engineClient"
import type { EngineConnectionStatus } from "../core/engine/engineConnection"
import { EngineContext } from "../core/engine/EngineProvider"

export function TestEngineProvider({
  client = null,
  status = client ? "ready" : "connecting",
  retry = () => {},
  children,
}: {
  client?: EngineClient | null
  status?: EngineConnectionStatus
  retry?: () => void
  children: ReactNode
}) {
  return <EngineContext.Provider value={{ client, status, retry }}>{children}</EngineContext.Provider>
}
