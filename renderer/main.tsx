import { StrictMode } from "react"
import { createRoot } from "react-dom/client"
import { installBridge } from "./core/bridge/bridge"
import { HostCheck } from "./core/HostCheck"
import { EngineProvider } from "./core/engine/EngineProvider"

installBridge()

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <EngineProvider>
      <HostCheck />
    </EngineProvider>
  </StrictMode>,
)
