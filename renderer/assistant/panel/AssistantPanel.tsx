// The assistant as the user sees it: one conversation of the panel's history scope, with its header, the
// message list and the composer. The conversation lives in the shared store; the panel only picks which one.
import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore, type ReactNode } from "react"
import "./assistantPanel.css"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { useEngineStatus } from "../../core/engine/useEngineStatus"
import { useLibraryPapers } from "../../core/engine/useLibraryPapers"
import { groundedSendOptions, libraryGroundingApplies } from "../answer"
import { getAgentClient } from "../agentBridge"
import { cancelTurn, getConversationState } from "../conversationStore"
import { conversationIdFor, useChatHistory } from "../history"
import { useConversation } from "../useConversation"
import {
  activeLocalId,
  ASSISTANT_NAMES,
  historyScope,
  setActiveLocalId,
  subscribeActiveLocalIds,
  type AssistantPage,
} from "./assistantScope"
import { sanitizeViewContext } from "./appViewContext"
import { Composer } from "./Composer"
import { EMPTY_STATES } from "./emptyState"
import { HistoryPopover, TitleField } from "./HistoryPopover"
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
  /** The papers the user is looking at (a reader tab's paper, an open review's submissions): answers are grounded
   * in them as well as in the library. */
  contextPaperIds?: readonly string[]
  activityManuscriptId?: string
  projectRoot?: string | null
  onOpenWorkspaceFile?: (relPath: string) => void
  getViewContext?: () => unknown
  pendingPrompt?: PendingPrompt
  /** The pending prompt went out as the user's message; the screen may offer the next one. */
  onPendingPromptSent?: (nonce: PendingPrompt["nonce"]) => void
}

export function AssistantPanel({
  page = "workspace",
  onClose,
  hideHeader = false,
  groundInLibrary,
  contextPaperIds,
  activityManuscriptId,
  projectRoot,
  onOpenWorkspaceFile,
  getViewContext,
  pendingPrompt,
  onPendingPromptSent,
}: AssistantPanelProps) {
  const workspaceRoot = page === "workspace" ? (projectRoot ?? null) : null
  const scope = historyScope(page, workspaceRoot)
  const getLocalId = useCallback(() => activeLocalId(scope), [scope])
  const localId = useSyncExternalStore(subscribeActiveLocalIds, getLocalId, getLocalId)
  const conversationId = conversationIdFor(scope, localId)
  const agent = getAgentClient()
  const engineReady = useEngineStatus() === "ready"
  const { statuses } = useProviderStatus(agent)
  const setActiveId = useCallback((id: string) => setActiveLocalId(scope, id), [scope])
  // The history's New chat also closes its popover; it exists only once the history hook ran below.
  const newChatRef = useRef<() => void>(() => setActiveId(crypto.randomUUID()))
  const newChat = useCallback(() => newChatRef.current(), [])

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
  const history = useChatHistory(
    scope,
    localId,
    setActiveId,
    conversation.messages,
    conversation.streaming,
    selection.provider,
    selection.model,
    agent,
    !conversation.failed && !conversation.cancelled,
  )
  newChatRef.current = history.newChat
  const historyToggle = useRef<HTMLDivElement>(null)
  const sampleViewContext = useViewContextSampler(getViewContext, agent?.updateAppViewContext)
  const client = useEngineClient()
  const library = useLibraryPapers()
  const libraryCount = library.loading || library.error ? undefined : library.papers.length
  // By value: screens hand over a new list on every render.
  const paperIdsKey = JSON.stringify(contextPaperIds ?? [])
  const groundedOptions = useCallback(
    (question: string) => {
      const paperIds: string[] = JSON.parse(paperIdsKey)
      const conditions = { groundInLibrary, page, clientReady: true, text: question, libraryCount }
      return client && libraryGroundingApplies({ ...conditions, contextPaperIds: paperIds })
        ? groundedSendOptions(client, question, paperIds)
        : undefined
    },
    [client, groundInLibrary, page, libraryCount, paperIdsKey],
  )
  const links = useMemo(
    () => (workspaceRoot && onOpenWorkspaceFile ? { workspaceRoot, openFile: onOpenWorkspaceFile } : null),
    [workspaceRoot, onOpenWorkspaceFile],
  )

  const composer = useChatComposer({
    draftKey: scope,
    agent,
    conversation,
    ready: selection.ready,
    workspaceRoot,
    activityManuscriptId,
    sampleViewContext,
    markDraftTitle: history.markDraftTitle,
    groundedOptions,
    pendingPrompt,
    onPendingPromptSent,
  })

  return (
    <section className="assistant-panel" aria-label={ASSISTANT_NAMES[page]} data-testid="assistant-panel">
      <PanelHeader
        title={headerTitle(history, ASSISTANT_NAMES[page])}
        historyOpen={history.historyOpen}
        historyToggle={historyToggle}
        onToggleHistory={() => history.setHistoryOpen(!history.historyOpen)}
        onNewChat={newChat}
        onClose={onClose}
        compact={hideHeader}
      >
        {history.historyOpen && (
          <HistoryPopover
            items={history.items}
            activeId={localId}
            toggle={historyToggle}
            editingRowId={history.editingRowId}
            onEditRow={history.setEditingRowId}
            onOpen={history.openConversation}
            onRename={history.renameConversation}
            onDelete={(id) => void history.deleteConversation(id)}
            onClose={() => history.setHistoryOpen(false)}
          />
        )}
      </PanelHeader>
      <MessageList
        messages={conversation.messages}
        streaming={conversation.streaming}
        activity={conversation.activity}
        status={conversation.status}
        pendingPermission={conversation.pendingPermission}
        grounding={composer.grounding}
        emptyState={EMPTY_STATES[page]}
        provider={selection.provider}
        links={links}
        onRespondPermission={conversation.respondPermission}
        onSuggestion={(prompt) => selection.ready && void composer.send(prompt)}
      />
      <Composer
        composer={composer}
        streaming={conversation.streaming}
        failed={conversation.failed}
        cancelled={conversation.cancelled}
        interrupted={conversation.interrupted}
        ready={selection.ready}
        warning={selection.warning}
        onStop={conversation.cancel}
        onRetry={() => void conversation.retry()}
        onContinue={() => void conversation.continueGen(composer.baseOptions)}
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

/// The header's title: the title field while renaming, the conversation's title as a rename button, else the
/// assistant's name.
function headerTitle(history: ReturnType<typeof useChatHistory>, name: string): ReactNode {
  const item = history.activeItem
  if (history.editingTitle && item)
    return (
      <TitleField
        label="Chat title"
        initial={item.title}
        onCommit={(title) => {
          history.setEditingTitle(false)
          if (title.trim() !== "" && title.trim() !== item.title) history.renameConversation(item.id, title)
        }}
        onCancel={() => history.setEditingTitle(false)}
      />
    )
  if (!item) return name
  return (
    <button
      type="button"
      className="assistant-header__rename"
      aria-label="Rename chat"
      title="Rename chat"
      onClick={() => history.setEditingTitle(true)}
    >
      {item.title}
    </button>
  )
}

/// Samples the screen's view context now and every 2 s, handing it to the agent bridge when it changed; answers the
/// sampler each send calls for the context it carries (undefined for a screen without one).
function useViewContextSampler(
  getViewContext: (() => unknown) | undefined,
  update: ((context: unknown) => void) | undefined,
) {
  const last = useRef<string | null>(null)
  const source = useRef(getViewContext)
  source.current = getViewContext
  const sample = useCallback(() => {
    if (!source.current) return undefined
    let context
    try {
      context = sanitizeViewContext(source.current())
    } catch {
      return undefined // A screen failing to describe itself costs the assistant the context, never the send.
    }
    const json = JSON.stringify(context)
    if (json !== last.current) {
      last.current = json
      update?.(context)
    }
    return context ?? undefined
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
