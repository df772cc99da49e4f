// The assistant as the user sees it: one conversation of the panel's history scope, with its header, the
// message list and the composer. The conversation lives in the shared store; the panel only picks which one.
import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore } from "react"
import "./assistantPanel.css"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { useEngineStatus } from "../../core/engine/useEngineStatus"
import { useLibraryPapers } from "../../library/useLibraryPapers"
import { groundedSendOptions, libraryGroundingApplies } from "../answer"
import { getAgentClient } from "../agentBridge"
import { cancelTurn, getConversationState } from "../conversationStore"
import { useConversation } from "../useConversation"
import {
  activeLocalId,
  ASSISTANT_NAMES,
  conversationIdOf,
  historyScope,
  setActiveLocalId,
  subscribeActiveLocalIds,
  type AssistantPage,
} from "./assistantScope"
import { sanitizeViewContext } from "./appViewContext"
import { Composer } from "./Composer"
import { MessageList } from "./MessageList"
import { ModelMenu } from "./ModelMenu"
import { PanelHeader } from "./PanelHeader"
import { useChatComposer, type PendingPrompt } from "./useChatComposer"
import { useProviderSelection } from "./useProviderSelection"
import { useProviderStatus } from "./useProviderStatus"

export const VIEW_CONTEXT_SAMPLE_MS = 2000

export type AssistantPanelProps = {
  page?: AssistantPage
  onClose?: () => void
  hideHeader?: boolean
  groundInLibrary?: boolean
  activityManuscriptId?: string
  projectRoot?: string | null
  onOpenWorkspaceFile?: (relPath: string) => void
  getViewContext?: () => unknown
  pendingPrompt?: PendingPrompt
}

export function AssistantPanel({
  page = "workspace",
  onClose,
  groundInLibrary,
  activityManuscriptId,
  projectRoot,
  onOpenWorkspaceFile,
  getViewContext,
  pendingPrompt,
}: AssistantPanelProps) {
  const workspaceRoot = page === "workspace" ? (projectRoot ?? null) : null
  const scope = historyScope(page, workspaceRoot)
  const getLocalId = useCallback(() => activeLocalId(scope), [scope])
  const localId = useSyncExternalStore(subscribeActiveLocalIds, getLocalId, getLocalId)
  const conversationId = conversationIdOf(scope, localId)
  const agent = getAgentClient()
  const engineReady = useEngineStatus() === "ready"
  const { statuses } = useProviderStatus(agent)
  const newChat = useCallback(() => setActiveLocalId(scope, crypto.randomUUID()), [scope])

  // Read before subscribing below: useConversation re-renders this panel on every change of it.
  const current = getConversationState(conversationId)
  const selection = useProviderSelection({
    agent,
    statuses,
    engineReady,
    messageCount: current.messages.length,
    streaming: current.streaming,
    cancel: () => cancelTurn(conversationId),
    newChat,
  })
  const conversation = useConversation(conversationId, selection.provider, selection.model)
  const sampleViewContext = useViewContextSampler(getViewContext, agent?.updateAppViewContext)
  const client = useEngineClient()
  const library = useLibraryPapers()
  const libraryCount = library.loading || library.error ? undefined : library.papers.length
  const groundedOptions = useCallback(
    (question: string) =>
      client && libraryGroundingApplies({ groundInLibrary, page, clientReady: true, text: question, libraryCount })
        ? groundedSendOptions(client, question)
        : undefined,
    [client, groundInLibrary, page, libraryCount],
  )
  const links = useMemo(
    () => (workspaceRoot && onOpenWorkspaceFile ? { workspaceRoot, openFile: onOpenWorkspaceFile } : null),
    [workspaceRoot, onOpenWorkspaceFile],
  )

  const composer = useChatComposer({
    agent,
    conversation,
    ready: selection.ready,
    workspaceRoot,
    activityManuscriptId,
    beforeSend: sampleViewContext,
    groundedOptions,
    pendingPrompt,
  })

  return (
    <section className="assistant-panel" aria-label={ASSISTANT_NAMES[page]} data-testid="assistant-panel">
      <PanelHeader title={ASSISTANT_NAMES[page]} historyOpen={false} onNewChat={newChat} onClose={onClose} />
      <MessageList
        messages={conversation.messages}
        streaming={conversation.streaming}
        activity={conversation.activity}
        status={conversation.status}
        pendingPermission={conversation.pendingPermission}
        grounding={composer.grounding}
        links={links}
        onRespondPermission={conversation.respondPermission}
        onSuggestion={(prompt) => selection.ready && void composer.send(prompt)}
      />
      <Composer
        composer={composer}
        streaming={conversation.streaming}
        failed={conversation.failed}
        cancelled={conversation.cancelled}
        ready={selection.ready}
        warning={selection.warning}
        onStop={conversation.cancel}
        onRetry={() => void conversation.retry()}
        onContinue={() => void conversation.continueGen()}
        modelMenu={
          <ModelMenu
            provider={selection.provider}
            model={selection.model}
            label={selection.label}
            ready={selection.ready}
            models={selection.models}
            statuses={statuses}
            onPick={selection.pickModel}
          />
        }
      />
    </section>
  )
}

/// Samples the screen's view context now and every 2 s, handing it on when it changed; answers a sampler the
/// send calls once more.
function useViewContextSampler(
  getViewContext: (() => unknown) | undefined,
  update: ((context: unknown) => void) | undefined,
) {
  const last = useRef<string | null>(null)
  const source = useRef(getViewContext)
  source.current = getViewContext
  const sample = useCallback(() => {
    if (!source.current || !update) return
    let context
    try {
      context = sanitizeViewContext(source.current())
    } catch {
      return // A screen failing to describe itself costs the assistant the context, never the send.
    }
    const json = JSON.stringify(context)
    if (json === last.current) return
    last.current = json
    update(context)
  }, [update])
  const sampling = getViewContext !== undefined
  useEffect(() => {
    if (!sampling) return
    sample()
    const timer = setInterval(sample, VIEW_CONTEXT_SAMPLE_MS)
    return () => clearInterval(timer)
  }, [sampling, sample])
  return sample
}
