import { StrictMode } from "react"
import { createRoot } from "react-dom/client"
import { HostCheck } from "./core/HostCheck"

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <HostCheck />
  </StrictMode>,
)
