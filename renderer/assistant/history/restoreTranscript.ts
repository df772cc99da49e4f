// A saved engine transcript message back as a chat message: an assistant message's events are replayed so the
// restored answer shows its activities and the library tools it used, all finished, and how it failed if it did.
import type { TranscriptMessage } from "../agentClient"
import { isAgentStreamEvent } from "../agentEvents"
import type { ChatMessage } from "../conversationStore"
import { TurnBuilder } from "../turnBuilder"

const UNFINISHED = new Set(["in_progress", "started", "waiting"])

export function restoreTranscriptMessage(transcript: TranscriptMessage): ChatMessage {
  const message: ChatMessage = { id: crypto.randomUUID(), role: transcript.role, text: transcript.text, restored: true }
  if (transcript.interrupted === true) message.interrupted = true
  if (transcript.role !== "assistant" || !Array.isArray(transcript.events)) return message
  const builder = new TurnBuilder(false)
  for (const event of transcript.events) {
    if (!isAgentStreamEvent(event)) continue
    switch (event.kind) {
      case "stream-message":
        builder.extendText(event.text)
        break
      case "final-message":
        builder.finalizeText(event.text)
        break
      case "thinking":
      case "progress":
        if (event.text.trim() !== "")
          builder.progress(event.text, event.kind === "thinking" ? (event.node ?? "reasoning") : event.node)
        break
      case "activity": {
        const status = event.status ?? "completed"
        builder.recordActivity({
          kind: "activity",
          text: event.text,
          label: event.label ?? event.text,
          status: UNFINISHED.has(status) ? "completed" : status,
          ...(event.data !== undefined ? { data: event.data } : {}),
        })
        break
      }
      case "tool-use-delta":
        if (event.id !== undefined && builder.hasTool(event.id)) break
        builder.toolStart(event.tool, "completed", event.id, event.label, event.args)
        break
      case "tool-use-start":
        builder.toolStart(event.tool, "completed", event.id, event.label, event.args)
        break
      case "tool-result":
        builder.toolResult(event.tool, event.isError, event.id, event.result)
        break
      case "error":
        // As the live turn showed it: an answer cut short (also by an engine that stopped) says so.
        builder.closeTextRun()
        builder.extendText(`⚠️ ${event.message}`)
        builder.closeTextRun()
        break
      default:
        break // Turn control (start, permission, done) leaves nothing to show.
    }
  }
  const draft = builder.draft()
  // Progress entries are "in_progress" while a turn runs; a saved turn has ended.
  const activities = draft.activities.map((a) => (UNFINISHED.has(a.status) ? { ...a, status: "completed" } : a))
  if (message.text === "") message.text = draft.text
  if (activities.length > 0) message.activities = activities
  if (draft.timeline.length > 0) message.timeline = draft.timeline
  if (draft.sources.length > 0) message.sources = draft.sources
  return message
}
