import { StrictMode } from "react"
import { createRoot } from "react-dom/client"
import { installBridge } from "./core/bridge/bridge"
import { EngineProvider } from "./core/engine/EngineProvider"
import { App } from "./core/shell/App"
import { NotificationsProvider } from "./core/shell/Notifications"
import { applyZoom, storedZoom } from "./core/shell/pageZoom"

installBridge()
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
