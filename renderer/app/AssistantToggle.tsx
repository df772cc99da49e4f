import { Sparkles } from "lucide-react"
import { useAiPanelOpen, type AiPanelScope } from "../core/stores/aiPanelStore"

export function AssistantToggle({ scope }: { scope: AiPanelScope }) {
  const [open, setOpen] = useAiPanelOpen(scope)
  return (
    <button
      type="button"
      className={open ? "tab-strip__assistant tab-strip__assistant--open" : "tab-strip__assistant"}
      aria-label={open ? "Hide Fenk AI" : "Open Fenk AI"}
      aria-pressed={open}
      onClick={() => setOpen((was) => !was)}
    >
      <Sparkles size={13} strokeWidth={2} aria-hidden />
      Fenk AI
    </button>
  )
}
