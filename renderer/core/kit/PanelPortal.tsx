import { createContext, useContext, type ReactNode } from "react"
import { createPortal } from "react-dom"

/// Where a screen's panel content goes when the shell hosts it elsewhere (a shared side panel).
export const PanelPortalTarget = createContext<HTMLElement | null>(null)

export function PanelPortal({ active, children }: { active: boolean; children: ReactNode }) {
  const target = useContext(PanelPortalTarget)
  if (!target) return <>{children}</>
  return active ? createPortal(children, target) : null
}
