import { StrictMode } from "react"
import { createRoot } from "react-dom/client"
import { attachAgentClient } from "./assistant/agentBridge"
import { installBridge } from "./core/bridge/bridge"
import { EngineProvider } from "./core/engine/EngineProvider"
import { App } from "./core/shell/App"
import { NotificationsProvider } from "./core/shell/Notifications"
import { applyZoom, storedZoom } from "./core/shell/pageZoom"
import { connectAgentConfig } from "./core/stores/agentSettingsStore"

const bridge = installBridge()
if (bridge) attachAgentClient(bridge)
connectAgentConfig()
applyZoom(storedZoom())

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <EngineProvider>
      <NotificationsProvider>
        <App />
      </NotificationsProvider>
    </EngineProvider>
  </StrictMode>,
)
