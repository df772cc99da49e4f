// The composer's state and its send path: the text, the attachments, and what one send carries.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react"
import type { AgentClient } from "../agentClient"
import type { SendOptions } from "../conversationStore"
import type { Conversation } from "../useConversation"
import { workspaceContextPrompt } from "./workspaceContextPrompt"

export type PendingPrompt = { nonce: string | number; text: string }

// What is being typed in each panel's composer: hiding a panel (or its screen's room for it running out) unmounts
// it, and the text must outlive that.
const drafts = new Map<string, string>()

type ComposerInput = {
  agent: AgentClient | undefined
  conversation: Pick<Conversation, "messages" | "streaming" | "send"> & Partial<Pick<Conversation, "openSession">>
  ready: boolean
  workspaceRoot: string | null
  activityManuscriptId?: string
  /// The panel's view context, sampled at the send (undefined for a panel without one).
  sampleViewContext?: () => unknown
  markDraftTitle?: (text: string) => void
  /// When grounding applies to this question: the search for the options of a grounded turn (undefined when
  /// it found nothing usable). Undefined when it does not apply.
  groundedOptions?: (question: string) => Promise<Partial<SendOptions> | undefined> | undefined
  pendingPrompt?: PendingPrompt
  onPendingPromptSent?: (nonce: PendingPrompt["nonce"]) => void
  /// Whose draft the text is (the panel's history scope): a panel mounted again starts from it.
  draftKey?: string
}

export function useChatComposer({
  agent,
  conversation,
  ready,
  workspaceRoot,
  activityManuscriptId,
  sampleViewContext,
  markDraftTitle,
  groundedOptions,
  pendingPrompt,
  onPendingPromptSent,
  draftKey,
}: ComposerInput) {
  const [text, setText] = useState(() => (draftKey === undefined ? "" : (drafts.get(draftKey) ?? "")))
  useEffect(() => {
    if (draftKey === undefined) return
    if (text === "") drafts.delete(draftKey)
    else drafts.set(draftKey, text)
  }, [draftKey, text])
  const [attachments, setAttachments] = useState<string[]>([])
  const [grounding, setGrounding] = useState(false)
  const handledNonces = useRef(new Set<string | number>())

  /// What every send of this panel carries, whatever its text.
  const baseOptions = useMemo(() => {
    const options: SendOptions = {}
    if (activityManuscriptId) options.activityManuscriptId = activityManuscriptId
    if (workspaceRoot) options.workingDirectory = workspaceRoot
    return options
  }, [activityManuscriptId, workspaceRoot])

  const send = useCallback(
    async (typed: string, files: string[] = []) => {
      const question = typed.trim()
      const options: SendOptions = { ...baseOptions }
      if (workspaceRoot && question !== "") options.agentPrompt = workspaceContextPrompt(question)
      const titles = question !== "" && !conversation.messages.some((m) => m.role === "user" && !m.restored)
      // The draft title follows the question out: its write, and the history's refresh after it, wait behind the
      // turn's own requests.
      const sendWith = (sendOptions: SendOptions) => {
        const sent = conversation.send(typed, files, sendOptions)
        if (titles) markDraftTitle?.(question)
        return sent
      }
      const appContext = sampleViewContext?.()
      if (appContext != null) options.appContext = appContext
      const search = question !== "" ? groundedOptions?.(question) : undefined
      if (!search) return sendWith(options)
      conversation.openSession?.() // Meanwhile, so the send after the search starts the program at once.
      setGrounding(true)
      let grounded: Partial<SendOptions> | undefined
      try {
        grounded = await search
      } catch {
        grounded = undefined // A failed search sends the turn ungrounded.
      } finally {
        setGrounding(false)
      }
      return sendWith({ ...options, ...grounded })
    },
    [baseOptions, workspaceRoot, conversation, markDraftTitle, sampleViewContext, groundedOptions],
  )

  const blank = text.trim() === ""
  const canSend = ready && !grounding && !conversation.streaming && (!blank || attachments.length > 0)

  const submit = useCallback(() => {
    if (!canSend) return
    void send(text, attachments.length > 0 ? attachments : [])
    setText("")
    setAttachments([])
  }, [canSend, send, text, attachments])

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLTextAreaElement>) => {
      if (event.key !== "Enter" || event.shiftKey) return
      // An input method composing text owns Enter: it commits the composition.
      if (event.nativeEvent.isComposing || event.keyCode === 229) return
      event.preventDefault()
      submit()
    },
    [submit],
  )

  const attach = useCallback(async () => {
    if (!agent) return
    const picked = await agent.pickAttachments().catch(() => [] as string[])
    setAttachments((list) => [
      ...list,
      ...picked.filter((path, i) => !list.includes(path) && picked.indexOf(path) === i),
    ])
  }, [agent])

  const removeAttachment = useCallback((path: string) => setAttachments((list) => list.filter((p) => p !== path)), [])

  // A prompt handed over while an answer streams waits for the end of that turn.
  const busy = conversation.streaming || grounding
  useEffect(() => {
    if (!pendingPrompt || busy || handledNonces.current.has(pendingPrompt.nonce)) return
    handledNonces.current.add(pendingPrompt.nonce)
    void send(pendingPrompt.text)
    onPendingPromptSent?.(pendingPrompt.nonce)
  }, [pendingPrompt, busy, send, onPendingPromptSent])

  return {
    text,
    setText,
    attachments,
    attach,
    removeAttachment,
    grounding,
    canSend,
    submit,
    onKeyDown,
    send,
    baseOptions,
  }
}
