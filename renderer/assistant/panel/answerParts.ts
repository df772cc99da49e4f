// An answer as the list shows it: its text runs, and the runs of consecutive activities between them gathered
// into groups with the time they took.
import type { ChatMessage } from "../conversationStore"
import type { ChatActivity } from "../turnBuilder"

export const GROUP_ENTRIES_SHOWN = 50

export type ActivityGroupPart = { kind: "group"; key: string; entries: ChatActivity[]; durationMs: number | null }
/// `writing`: the run a live answer is still writing, or the one a failure cut short: the runs closed for display
/// (an open `code` or **bold**).
export type AnswerTextPart = { kind: "text"; key: string; text: string; writing: boolean }
/// Why the answer stopped: the failure's text, shown with a warning sign of its own rather than the emoji that starts
/// it in the stored answer (not every system has a font to draw it).
export type AnswerWarningPart = { kind: "warning"; key: string; text: string }
export type AnswerPart = AnswerTextPart | AnswerWarningPart | ActivityGroupPart

/// How a failure's text begins in an answer.
export const WARNING_MARK = "⚠️ "

/// A failure's run becomes a warning, and the run it cut short is closed as a run being written would be.
function withWarnings(parts: AnswerPart[]): AnswerPart[] {
  return parts.map((part, index) => {
    if (part.kind !== "text") return part
    if (part.text.startsWith(WARNING_MARK))
      return { kind: "warning", key: part.key, text: part.text.slice(WARNING_MARK.length) }
    const next = parts[index + 1]
    return next?.kind === "text" && next.text.startsWith(WARNING_MARK) ? { ...part, writing: true } : part
  })
}

const oneLine = (text: string) => text.replace(/\s+/g, " ").trim()

type RawGroup = { key: string; at?: number; entries: ChatActivity[] }

function groupStart(group: RawGroup): number | undefined {
  const starts = group.entries.map((e) => e.startedAt).filter((t): t is number => t !== undefined)
  if (group.at !== undefined) starts.push(group.at)
  return starts.length === 0 ? undefined : Math.min(...starts)
}

/// `live`: the answer is still streaming.
export function answerParts(message: ChatMessage, live = false): AnswerPart[] {
  const timeline = message.timeline
  if (!timeline || timeline.length === 0)
    return message.text === "" ? [] : withWarnings([{ kind: "text", key: "text", text: message.text, writing: live }])
  const byId = new Map((message.activities ?? []).map((a) => [a.id, a]))
  const raw: (AnswerTextPart | ({ kind: "group" } & RawGroup))[] = []
  for (const [index, entry] of timeline.entries()) {
    if (entry.kind === "text") {
      raw.push({ kind: "text", key: entry.id, text: entry.text, writing: live && index === timeline.length - 1 })
      continue
    }
    const activity = byId.get(entry.activityId)
    if (!activity) continue
    const last = raw[raw.length - 1]
    if (last?.kind === "group") last.entries.push(activity)
    else raw.push({ kind: "group", key: entry.activityId, at: entry.at, entries: [activity] })
  }
  const groups = raw.filter((part): part is { kind: "group" } & RawGroup => part.kind === "group")
  return withWarnings(
    raw.map((part): AnswerPart => {
      if (part.kind === "text") return part
      const next = groups[groups.indexOf(part) + 1]
      const start = groupStart(part)
      const ends = part.entries.map((e) => e.endedAt).filter((t): t is number => t !== undefined)
      const end = (next && groupStart(next)) ?? message.completedAt ?? (ends.length > 0 ? Math.max(...ends) : undefined)
      const entries = part.entries
        .map((entry) => ({ ...entry, text: oneLine(entry.text), label: oneLine(entry.label) }))
        .filter((entry) => entry.text !== "" || entry.label !== "")
        .slice(-GROUP_ENTRIES_SHOWN)
      return {
        kind: "group",
        key: part.key,
        entries,
        durationMs: start !== undefined && end !== undefined && end > start ? end - start : null,
      }
    }),
  )
}

export function durationLabel(ms: number): string {
  const seconds = Math.round(ms / 1000)
  return seconds >= 60 ? `${Math.floor(seconds / 60)}m ${seconds % 60}s` : `${seconds}s`
}

export const groupHeader = (live: boolean, durationMs: number | null) =>
  live ? "Working" : durationMs !== null ? `Worked for ${durationLabel(durationMs)}` : "Worked"

const TEXT_MEMBERS = [
  "text",
  "content",
  "excerpt",
  "snippet",
  "summary",
  "body",
  "answer",
  "result",
  "message",
  "title",
  "name",
]

/// The text a tool's input or output shows in its details, or undefined.
export function valueText(value: unknown): string | undefined {
  if (typeof value === "string") return value.trim() || undefined
  if (typeof value === "number" || typeof value === "boolean") return String(value)
  if (Array.isArray(value)) {
    const items = value.map(valueText).filter((t): t is string => t !== undefined)
    return items.length > 0 ? items.join("\n") : undefined
  }
  if (typeof value !== "object" || value === null) return undefined
  const record = value as Record<string, unknown>
  for (const member of TEXT_MEMBERS) {
    const text = typeof record[member] === "string" ? (record[member] as string).trim() : ""
    if (text !== "") return text
  }
  for (const member of Object.values(record)) {
    if (typeof member !== "object" || member === null) continue
    const text = valueText(member)
    if (text !== undefined) return text
  }
  return undefined
}

// What a tool call was asked, by the members that say it best: the words searched, the claim, the file.
const MAIN_ARGUMENTS = [
  "query",
  "claim",
  "rel_path",
  "path",
  "main_tex_path",
  "url",
  "citekey",
  "paper_id",
  "version",
  "text",
]
const ARGUMENT_CHARS = 80

/// The main argument of a tool call, on one line, as its row shows it beside the label; undefined when the call has
/// none or the label already carries one (a web search's "Searching the web: <query>").
export function toolArgumentText(input: unknown, label: string): string | undefined {
  if (typeof input !== "object" || input === null) return undefined
  const record = input as Record<string, unknown>
  let text: string | undefined
  const named = MAIN_ARGUMENTS.find((member) => typeof record[member] === "string" && record[member].trim() !== "")
  if (named) text = record[named] as string
  else if (Array.isArray(record.files)) {
    const paths = record.files.map((file) => (file as { rel_path?: unknown } | null)?.rel_path)
    text = paths.filter((path): path is string => typeof path === "string").join(", ")
  }
  const shown = oneLine(text ?? "")
  if (shown === "" || label.includes(": ")) return undefined
  return shown.length > ARGUMENT_CHARS ? shown.slice(0, ARGUMENT_CHARS - 1) + "…" : shown
}
