// The conversation as a list: the empty state, the messages with their answers and activity groups, then
// what the running turn shows (its activities, a permission card, the thinking indicator or its status line).
import { memo, useLayoutEffect, useRef } from "react"
import { Sparkles, TriangleAlert } from "lucide-react"
import { chatTextClass, useChatTextSize } from "../../core/stores/settings"
import { PermissionCard } from "../PermissionCard"
import type { PermissionDecision } from "../agentClient"
import type { ChatMessage, ConversationState } from "../conversationStore"
import type { AgentProviderId } from "../../core/stores/agentProviders"
import { pathBaseName } from "../manuscriptPaths"
import { ActivityGroup } from "./ActivityGroup"
import { useAnswerRenderer, type AnswerLinks } from "./useAnswerRenderer"
import { answerParts } from "./answerParts"
import type { EmptyStateText } from "./emptyState"
import { useFollowScroll } from "./useFollowScroll"

const CARD_MARGIN_PX = 12

// Providers whose program hands over its answer whole, at its end: while it works the panel has no text to show.
const WHOLE_ANSWER_NOTES: Partial<Record<AgentProviderId, string>> = {
  codex: "Codex shows its answer when it has finished.",
}

type MessageListProps = Pick<
  ConversationState,
  "messages" | "streaming" | "activity" | "status" | "pendingPermission"
> & {
  /// The provider the running turn was sent to.
  provider: AgentProviderId
  grounding: boolean
  emptyState: EmptyStateText
  links: AnswerLinks
  onRespondPermission: (decision: PermissionDecision) => void
  onSuggestion: (prompt: string) => void
}

export function MessageList(props: MessageListProps) {
  const { messages, streaming, activity, status, pendingPermission, grounding } = props
  const list = useRef<HTMLDivElement>(null)
  const content = useRef<HTMLDivElement>(null)
  const spacer = useRef<HTMLDivElement>(null)
  const textClass = chatTextClass(useChatTextSize())
  const last = messages[messages.length - 1]
  const liveMessage = streaming && last?.role === "assistant" ? last : null
  const lastUser = [...messages].reverse().find((m) => m.role === "user")
  useFollowScroll({
    list,
    content,
    spacer,
    lastUserId: lastUser?.id ?? null,
    followable: last?.role === "assistant" && last.text !== "",
  })

  // A card that asks first is answered from its buttons: they come into view when it shows, whether or not the
  // list follows the answer.
  const cardId = streaming ? pendingPermission?.id : undefined
  useLayoutEffect(() => {
    const view = list.current
    const card = view?.querySelector('[data-testid="agent-permission-card"]')
    if (!view || !card || cardId === undefined) return
    const below = card.getBoundingClientRect().bottom + CARD_MARGIN_PX - view.getBoundingClientRect().bottom
    if (below > 0) view.scrollTop += below
  }, [cardId])

  const empty = messages.length === 0 && !streaming && !grounding && !pendingPermission
  return (
    <div className="assistant-messages" ref={list} data-testid="assistant-messages">
      <div ref={content} className={`assistant-messages__content ${textClass}`}>
        {empty && <EmptyState text={props.emptyState} onSuggestion={props.onSuggestion} />}
        {messages.map((message) =>
          message.role === "user" ? (
            <UserMessage key={message.id} message={message} />
          ) : (
            <AssistantMessage key={message.id} message={message} live={message === liveMessage} links={props.links} />
          ),
        )}
        {streaming && activity.length > 0 && !liveMessage && (
          <ActivityGroup group={{ entries: activity, durationMs: null }} live />
        )}
        {streaming && pendingPermission && (
          <PermissionCard request={pendingPermission} onRespond={props.onRespondPermission} />
        )}
        {!liveMessage && (streaming || grounding) && (
          <div className="assistant-thinking" role="status">
            <Sparkles size={14} className="assistant-spin" aria-hidden />
            {status ?? "Thinking"}
          </div>
        )}
        {liveMessage && status && activity.length === 0 && (
          <div key={status} className="assistant-status-line" role="status">
            {status}
          </div>
        )}
        {streaming && !liveMessage?.text && WHOLE_ANSWER_NOTES[props.provider] && (
          <div className="assistant-whole-answer">{WHOLE_ANSWER_NOTES[props.provider]}</div>
        )}
      </div>
      <div ref={spacer} className="assistant-messages__spacer" aria-hidden />
    </div>
  )
}

function EmptyState({ text, onSuggestion }: { text: EmptyStateText; onSuggestion: (prompt: string) => void }) {
  return (
    <div className="assistant-empty">
      <h3>What should we look into?</h3>
      <p>{text.lead}</p>
      {text.suggestions.length > 0 && (
        <div className="assistant-empty__suggestions">
          {text.suggestions.map(({ label, prompt }) => (
            <button key={label} type="button" onClick={() => onSuggestion(prompt)}>
              {label}
            </button>
          ))}
        </div>
      )}
      <p className="assistant-empty__note">
        Your library and files stay on this computer. Questions go to your own Codex or Claude account.
      </p>
    </div>
  )
}

// Memoised: a streaming turn replaces only its own message object, so the others skip re-rendering per frame.
const UserMessage = memo(function UserMessage({ message }: { message: ChatMessage }) {
  return (
    <div className="assistant-message assistant-message--user" data-message-id={message.id} data-role="user">
      {message.attachments && message.attachments.length > 0 && (
        <div className="assistant-message__attachments">
          {message.attachments.map((path) => (
            <span key={path} title={path}>
              {pathBaseName(path)}
            </span>
          ))}
        </div>
      )}
      <div className="assistant-message__text">{message.text}</div>
    </div>
  )
})

const AssistantMessage = memo(function AssistantMessage({
  message,
  live,
  links,
}: {
  message: ChatMessage
  live: boolean
  links: AnswerLinks
}) {
  const { renderText, sources } = useAnswerRenderer(message, links, live)
  return (
    <div className="assistant-message assistant-message--assistant" data-message-id={message.id} data-role="assistant">
      {answerParts(message, live).map((part) =>
        part.kind === "text" ? (
          <div key={part.key}>{renderText(part.text, part.writing)}</div>
        ) : part.kind === "warning" ? (
          <p key={part.key} className="assistant-message__warning">
            <TriangleAlert size={14} aria-label="Warning" />
            <span>{part.text}</span>
          </p>
        ) : (
          <ActivityGroup key={part.key} group={part} live={live} />
        ),
      )}
      {sources}
    </div>
  )
})
