// An assistant message's own parts: its text runs rendered as answers, with citation chips numbered over the
// whole answer and workspace links opening files, then the Sources row once the answer is finished.
import { useMemo, type ReactNode } from "react"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { useNotify } from "../../core/shell/Notifications"
import {
  AnswerSources,
  citationNumbers,
  citationResolver,
  renderAnswer,
  splitGroupedMarkers,
  workspaceLinkResolver,
} from "../answer"
import type { ChatMessage } from "../conversationStore"

export type AnswerLinks = { workspaceRoot: string; openFile: (relPath: string) => void } | null

export function useAnswerRenderer(message: ChatMessage, links: AnswerLinks, live: boolean) {
  const client = useEngineClient()
  const { notifyError } = useNotify()
  const resolver = useMemo(
    () =>
      message.evidence && message.evidence.length > 0
        ? citationResolver(client, message.evidence, (failure) => notifyError(failure, "Couldn't open the cited paper"))
        : null,
    [client, message.evidence, notifyError],
  )
  const numbers = useMemo(
    () => (resolver ? citationNumbers(splitGroupedMarkers(message.text), resolver) : undefined),
    [resolver, message.text],
  )
  const linkResolver = useMemo(
    () => (links ? workspaceLinkResolver({ workspaceRoot: links.workspaceRoot }, links.openFile) : null),
    [links],
  )
  /// `writing`: the run still being written, whose open `code` or **bold** is closed for display.
  const renderText = (text: string, writing: boolean): ReactNode =>
    renderAnswer(text, resolver, linkResolver, { streaming: writing, numbers })
  const sources = resolver ? (
    <AnswerSources text={message.text} evidence={message.evidence} resolver={resolver} finished={!live} />
  ) : null
  return { renderText, sources }
}
