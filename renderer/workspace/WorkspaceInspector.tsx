// The assistant's side panel in the workspace: opens for every prompt handed over by "fenk:ask-ai" and passes
// it on with a nonce, so the same text asked twice is sent twice.
import { useEffect, useState } from "react"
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

/// Counts the prompts received while mounted; an event without a prompt is ignored.
export function usePendingPrompt(onPrompt: () => void) {
  const [pending, setPending] = useState<PendingPrompt | null>(null)
  useEffect(() => {
    let nonce = 0
    const listener = (event: Event) => {
      const prompt = (event as CustomEvent<{ prompt?: unknown } | null>).detail?.prompt
      if (typeof prompt !== "string" || prompt.trim() === "") return
      onPrompt()
      setPending({ text: prompt, nonce: ++nonce })
    }
    window.addEventListener(ASK_AI_EVENT, listener)
    return () => window.removeEventListener(ASK_AI_EVENT, listener)
  }, [onPrompt])
  return pending
}

export function WorkspaceInspector({ open, onOpenChange, manuscriptId, ...panel }: WorkspaceInspectorProps) {
  const pendingPrompt = usePendingPrompt(() => onOpenChange(true))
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
          pendingPrompt={pendingPrompt ?? undefined}
          {...panel}
        />
      ),
    },
  ]
  return <TabbedSidePanel open={open} onOpenChange={onOpenChange} tabs={tabs} value="ai" onChange={() => {}} />
}
