// The assistant's side panel in the workspace: opens for every prompt handed over by "fenk:ask-ai" and passes
// them on one at a time with a nonce, so the same text asked twice is sent twice.
import { useCallback, useEffect, useRef, useState } from "react"
import { AssistantPanel } from "../assistant/panel/AssistantPanel"
import type { PendingPrompt } from "../assistant/panel/useChatComposer"
import { TabbedSidePanel } from "../core/kit"
import { ASK_AI_EVENT } from "./askAi"

export type WorkspaceInspectorProps = {
  open: boolean
  onOpenChange: (open: boolean) => void
  manuscriptId?: string | null
  projectRoot?: string | null
  onOpenWorkspaceFile: (path: string) => void
  getViewContext: () => unknown
}

/// The prompts handed over while mounted, oldest first, until the panel has sent them: one that waits for a
/// streaming answer is kept, and one already sent is not offered again to a panel that reopens.
export function usePendingPrompts(onPrompt: () => void) {
  const opened = useRef(onPrompt)
  opened.current = onPrompt
  const nonce = useRef(0)
  const [queue, setQueue] = useState<PendingPrompt[]>([])
  useEffect(() => {
    const listener = (event: Event) => {
      const prompt = (event as CustomEvent<{ prompt?: unknown } | null>).detail?.prompt
      if (typeof prompt !== "string" || prompt.trim() === "") return
      opened.current()
      const next = { text: prompt, nonce: ++nonce.current }
      setQueue((was) => [...was, next])
    }
    window.addEventListener(ASK_AI_EVENT, listener)
    return () => window.removeEventListener(ASK_AI_EVENT, listener)
  }, [])
  const taken = useCallback(
    (sent: PendingPrompt["nonce"]) => setQueue((was) => was.filter((p) => p.nonce !== sent)),
    [],
  )
  return { pending: queue[0] ?? null, taken }
}

export function WorkspaceInspector({ open, onOpenChange, manuscriptId, ...panel }: WorkspaceInspectorProps) {
  const prompts = usePendingPrompts(() => onOpenChange(true))
  const tabs = [
    {
      id: "ai",
      label: "Agent",
      render: (close: () => void) => (
        <AssistantPanel
          page="workspace"
          hideHeader
          onClose={close}
          activityManuscriptId={manuscriptId ?? undefined}
          pendingPrompt={prompts.pending ?? undefined}
          onPendingPromptSent={prompts.taken}
          {...panel}
        />
      ),
    },
  ]
  return <TabbedSidePanel open={open} onOpenChange={onOpenChange} tabs={tabs} value="ai" onChange={() => {}} />
}
