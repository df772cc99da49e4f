import { StrictMode } from "react"
import { createRoot } from "react-dom/client"
import { attachAgentClient } from "./assistant/agentBridge"
import { installBridge } from "./core/bridge/bridge"
import { EngineProvider } from "./core/engine/EngineProvider"
import { App } from "./app/App"
import { NotificationsProvider } from "./core/shell/Notifications"
import { installTypedKeysMarkers } from "./core/shell/typedKeys"
import { applyZoom, storedZoom } from "./app/pageZoom"
import { connectAgentConfig } from "./core/stores/agentSettingsStore"

const bridge = installBridge()
if (bridge) {
  attachAgentClient(bridge)
  installTypedKeysMarkers()
}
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
