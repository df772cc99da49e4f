import { Sparkles } from "lucide-react"
import { useAiPanelOpen, type AiPanelScope } from "../core/stores/aiPanelStore"
import { keepTypingFocus } from "../core/shell/typedKeys"

export function AssistantToggle({ scope }: { scope: AiPanelScope }) {
  const [open, setOpen] = useAiPanelOpen(scope)
  return (
    <button
      type="button"
      className={open ? "tab-strip__assistant tab-strip__assistant--open" : "tab-strip__assistant"}
      aria-label={open ? "Hide Fenk AI" : "Open Fenk AI"}
      aria-pressed={open}
      // Pressed, it would take the keys still waiting from the writer's field: a space among them presses it again.
      onMouseDown={keepTypingFocus}
      onClick={() => setOpen((was) => !was)}
    >
      <Sparkles size={13} strokeWidth={2} aria-hidden />
      Fenk AI
    </button>
  )
}
