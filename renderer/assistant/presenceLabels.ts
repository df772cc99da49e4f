// Text functions of agent presence: where an announced edit lands in a document, and the label on a mark.
import type { WorkspaceAgentEdit, WorkspaceAgentFileActivity, WorkspaceAgentFocus } from "./presenceEvents"

export type AgentEditRange = { from: number; to: number; fromLine: number; toLine: number; previewText?: string }

/// True when either is missing; else equal after removing trailing "/" (keeping at least one character).
export function sameWorkspacePath(a?: string | null, b?: string | null): boolean {
  if (!a || !b) return true
  const strip = (path: string) => path.replace(/(.)\/+$/, "$1")
  return strip(a) === strip(b)
}

function lineAt(doc: string, offset: number): number {
  let line = 1
  for (let i = 0; i < offset && i < doc.length; i++) if (doc[i] === "\n") line++
  return line
}

function preview(textValue: string): string | undefined {
  const squeezed = textValue.replace(/\s+/g, " ").trim()
  if (squeezed === "") return undefined
  return squeezed.length > 80 ? squeezed.slice(0, 77) + "..." : squeezed
}

function nthIndex(doc: string, needle: string, n: number): number {
  let at = -1
  for (let i = 0; i < n; i++) {
    at = doc.indexOf(needle, at + 1)
    if (at < 0) return -1
  }
  return at
}

type Raw = { from: number; to: number; previewText?: string }

function changedPart(doc: string, at: number, oldText: string, newText: string): Raw {
  let prefix = 0
  while (prefix < oldText.length && prefix < newText.length && oldText[prefix] === newText[prefix]) prefix++
  let suffix = 0
  while (
    suffix < oldText.length - prefix &&
    suffix < newText.length - prefix &&
    oldText[oldText.length - 1 - suffix] === newText[newText.length - 1 - suffix]
  )
    suffix++
  const added = newText.slice(prefix, newText.length - suffix)
  void doc
  return { from: at + prefix, to: at + oldText.length - suffix, previewText: added === "" ? newText : added }
}

function fallbackLine(doc: string, oldText: string, newText: string): Raw | null {
  const oldLines = oldText.split("\n")
  const newLines = newText.split("\n")
  let pick: [string, string] | null = null
  for (let i = 0; i < oldLines.length; i++) {
    if (oldLines[i] !== newLines[i] && oldLines[i].trim() !== "") {
      pick = [oldLines[i], newLines[i] ?? ""]
      break
    }
  }
  if (!pick) {
    const oldLine = oldLines.find((l) => l.trim() !== "")
    if (oldLine === undefined) return null
    pick = [oldLine, newLines.find((l) => l.trim() !== "") ?? ""]
  }
  const at = doc.indexOf(pick[0])
  return at < 0 ? null : { from: at, to: at + pick[0].length, previewText: pick[1] }
}

function editRanges(doc: string, edits: { oldText: string; newText: string; occurrence?: number }[]): Raw[] {
  const ranges: Raw[] = []
  let start = 0
  for (const edit of edits) {
    let at = -1
    if (edit.oldText !== "") {
      if (edit.occurrence && edit.occurrence > 0) at = nthIndex(doc, edit.oldText, edit.occurrence)
      else {
        at = doc.indexOf(edit.oldText, start)
        if (at < 0) at = doc.indexOf(edit.oldText)
      }
    }
    if (at >= 0) {
      ranges.push(changedPart(doc, at, edit.oldText, edit.newText))
      start = at + edit.oldText.length
    } else {
      const line = fallbackLine(doc, edit.oldText, edit.newText)
      if (line) ranges.push(line)
    }
  }
  ranges.sort((a, b) => a.from - b.from || a.to - b.to)
  const merged: Raw[] = []
  for (const range of ranges) {
    const last = merged[merged.length - 1]
    if (last && range.from <= last.to) last.to = Math.max(last.to, range.to)
    else merged.push({ ...range })
  }
  return merged
}

function contentRange(doc: string, content: string): Raw[] {
  if (doc === content) return []
  const split = (t: string) => t.match(/[^\n]*\n|[^\n]+$/g) ?? []
  const oldLines = split(doc)
  const newLines = split(content)
  let head = 0
  while (head < oldLines.length && head < newLines.length && oldLines[head] === newLines[head]) head++
  let tail = 0
  while (
    tail < oldLines.length - head &&
    tail < newLines.length - head &&
    oldLines[oldLines.length - 1 - tail] === newLines[newLines.length - 1 - tail]
  )
    tail++
  const from = oldLines.slice(0, head).join("").length
  const to = from + oldLines.slice(head, oldLines.length - tail).join("").length
  return [{ from, to, previewText: newLines.slice(head, newLines.length - tail).join("") }]
}

export function agentEditRanges(doc: string, edit: WorkspaceAgentEdit): AgentEditRange[] {
  let raw: Raw[] = []
  if (edit.edits && edit.edits.length > 0) raw = editRanges(doc, edit.edits)
  if (raw.length === 0 && edit.oldText !== undefined && edit.newText !== undefined)
    raw = editRanges(doc, [{ oldText: edit.oldText, newText: edit.newText }])
  if (raw.length === 0 && edit.content !== undefined) raw = contentRange(doc, edit.content)
  return raw.map((range) => {
    const from = Math.max(0, Math.min(range.from, doc.length))
    const to = Math.max(from, Math.min(range.to, doc.length))
    const shown = range.previewText !== undefined ? preview(range.previewText) : undefined
    return {
      from,
      to,
      fromLine: lineAt(doc, from),
      toLine: lineAt(doc, to > from ? to - 1 : from),
      ...(shown !== undefined ? { previewText: shown } : {}),
    }
  })
}

export function agentEditFocusEvents(edit: WorkspaceAgentEdit, ranges: AgentEditRange[]): WorkspaceAgentFocus[] {
  return ranges.map((range) => ({
    agentId: edit.agentId,
    agentLabel: edit.agentLabel,
    operation: "edit",
    relPath: edit.relPath,
    root: edit.root,
    fromLine: range.fromLine,
    toLine: range.toLine ?? range.fromLine,
    message: edit.message,
    at: Date.now(),
  }))
}

export function agentPresenceLabel(
  item: WorkspaceAgentFileActivity | WorkspaceAgentFocus | WorkspaceAgentEdit,
): string {
  const isActivity = "kind" in item
  const isFocus = "fromLine" in item && !("phase" in item)
  const reading = (isActivity && item.kind === "reading") || (isFocus && item.operation === "read")
  const base = item.agentLabel ?? (reading ? "Review" : "Writing")
  let phase: string | undefined
  if (isFocus) phase = item.operation === "edit" ? "editing" : "reading"
  else if ("phase" in item) {
    if (item.phase === "failed") phase = "failed"
    else if (item.phase === "success") phase = reading ? "read" : "saved"
    else if (isActivity && item.kind === "reading") phase = item.operation === "check" ? "checking" : "reading"
    else phase = item.operation === "create" ? "creating" : item.operation === "import" ? "importing" : "editing"
  }
  return phase ? `${base} · ${phase}` : base
}
