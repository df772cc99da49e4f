// What the assistant is reading or editing, for the outline: the latest focus event, kept for 4500 ms.
import { useEffect, useState } from "react"
import { onWorkspaceAgentFocus, type WorkspaceAgentFocus } from "../../assistant/presenceEvents"

export const AGENT_OUTLINE_FOCUS_MS = 4500

export type AgentOutlineFocus = Pick<
  WorkspaceAgentFocus,
  "relPath" | "operation" | "root" | "fromLine" | "toLine" | "at"
>

export function useAgentOutlineFocus(): AgentOutlineFocus | null {
  const [focus, setFocus] = useState<AgentOutlineFocus | null>(null)
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined
    const stop = onWorkspaceAgentFocus(({ relPath, operation, root, fromLine, toLine, at }) => {
      const kept = { relPath, operation, root, fromLine, toLine, at }
      setFocus(kept)
      clearTimeout(timer)
      // Expiry clears only the event it was set for.
      timer = setTimeout(() => setFocus((now) => (now === kept ? null : now)), AGENT_OUTLINE_FOCUS_MS)
    })
    return () => {
      stop()
      clearTimeout(timer)
    }
  }, [])
  return focus
}
