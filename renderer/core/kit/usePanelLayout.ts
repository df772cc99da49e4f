import { useCallback, useEffect, useState } from "react"
import { useAiPanelOpen, type AiPanelScope } from "../stores/aiPanelStore"
import { TOGGLE_LEFT_PANEL_EVENT, TOGGLE_RIGHT_PANEL_EVENT } from "./panelEvents"

type PanelLayoutOptions = { enabled?: boolean; leftDefault?: boolean; aiScope?: AiPanelScope }

/// The left panel is this screen's own; the right one is the AI panel, shared by every screen of a scope.
export function usePanelLayout({ enabled = true, leftDefault = true, aiScope = "explore" }: PanelLayoutOptions = {}) {
  const [leftOpen, setLeftOpen] = useState(leftDefault)
  const [rightOpen, setRightOpen] = useAiPanelOpen(aiScope)
  const toggleLeft = useCallback(() => setLeftOpen((was) => !was), [])
  const toggleRight = useCallback(() => setRightOpen((was) => !was), [setRightOpen])

  useEffect(() => {
    if (!enabled) return
    window.addEventListener(TOGGLE_LEFT_PANEL_EVENT, toggleLeft)
    window.addEventListener(TOGGLE_RIGHT_PANEL_EVENT, toggleRight)
    return () => {
      window.removeEventListener(TOGGLE_LEFT_PANEL_EVENT, toggleLeft)
      window.removeEventListener(TOGGLE_RIGHT_PANEL_EVENT, toggleRight)
    }
  }, [enabled, toggleLeft, toggleRight])

  return { leftOpen, rightOpen, setLeftOpen, setRightOpen, toggleLeft, toggleRight }
}
