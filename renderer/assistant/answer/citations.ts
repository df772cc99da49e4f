// Citation markers of a grounded answer: what each "eN" points at, how the answer numbers them, and the sources
// row that groups them by paper.
import type { EngineClient } from "../../core/engine/engineClient"
import { openEvidenceInReader } from "../../core/shell/openReferencePassage"
import { documentMarkers, parseAnswer, splitGroupedMarkers } from "./answerMarkdown"
import { LOW_CONFIDENCE_THRESHOLD, passageText, toEvidencePassage, type EvidencePassage } from "./evidence"

export type CitationTarget = {
  label: string
  page?: number
  onClick?: () => void
  snippet: string
  sourceLabel: string
}

export type CitationResolver = (name: string) => CitationTarget | undefined

type ReferenceOpener = Pick<EngineClient, "references"> | null | undefined

/// Resolves "eN" against a message's evidence (as stored on the message: anything that is not a passage
/// resolves to nothing, keeping the positions of the others). A chip whose paper cannot be opened tells
/// `onOpenFailed` why.
export function citationResolver(
  client: ReferenceOpener,
  evidence: readonly unknown[] | undefined,
  onOpenFailed: (failure: unknown) => void,
): CitationResolver {
  const passages = (evidence ?? []).map(toEvidencePassage)
  return (name) => {
    const match = /^e(\d+)$/.exec(name)
    const passage = match ? passages[Number(match[1]) - 1] : undefined
    if (!passage) return undefined
    const page = passage.page_no ?? undefined
    const sourceLabel = passage.citekey || passage.title
    const snippet = passageText(passage).text
    const target: CitationTarget = { label: passage.citekey || name, snippet, sourceLabel }
    if (page !== undefined) target.page = page
    if (passage.file_id && page !== undefined) {
      target.onClick = () =>
        void openEvidenceInReader(client, {
          paperId: passage.paper_id,
          fileId: passage.file_id,
          page,
          rects: passage.rects,
          snippet,
          // Named as the row opens it: by the paper's title, its key only without one.
          title: passage.title || passage.citekey || undefined,
        }).catch(onOpenFailed)
    }
    return target
  }
}

/// The chip number of each resolving marker: distinct markers numbered by first appearance.
export function citationNumbers(text: string, resolver: CitationResolver): Map<string, number> {
  const numbers = new Map<string, number>()
  for (const name of documentMarkers(parseAnswer(splitGroupedMarkers(text)))) {
    if (!numbers.has(name) && resolver(name)) numbers.set(name, numbers.size + 1)
  }
  return numbers
}

export type AnswerSource = {
  numbers: number[]
  label: string
  page?: number
  confidence: number
  onClick?: () => void
}

/// The cited papers of an answer in order of first citation, each with the chip numbers that cite it.
export function answerSources(
  text: string,
  evidence: readonly unknown[] | undefined,
  resolver: CitationResolver,
): AnswerSource[] {
  const passages = (evidence ?? []).map(toEvidencePassage)
  const groups = new Map<string, AnswerSource>()
  for (const [name, number] of citationNumbers(text, resolver)) {
    const target = resolver(name)
    const passage = passages[Number(name.slice(1)) - 1]
    if (!target || !passage) continue
    const group = groups.get(target.sourceLabel)
    if (group) {
      group.numbers.push(number)
      group.confidence = Math.max(group.confidence, passage.confidence)
      continue
    }
    const source: AnswerSource = { numbers: [number], label: target.sourceLabel, confidence: passage.confidence }
    if (target.page !== undefined) source.page = target.page
    if (target.onClick) source.onClick = target.onClick
    groups.set(target.sourceLabel, source)
  }
  return [...groups.values()]
}

/// "1–3, 5": sorted, each run of consecutive numbers as its ends joined by an en dash.
export function numberRanges(numbers: readonly number[]): string {
  const sorted = [...new Set(numbers)].sort((a, b) => a - b)
  const runs: string[] = []
  for (let i = 0; i < sorted.length;) {
    let j = i
    while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j++
    runs.push(i === j ? `${sorted[i]}` : `${sorted[i]}\u2013${sorted[j]}`)
    i = j + 1
  }
  return runs.join(", ")
}

export function sourceTooltip(source: AnswerSource): string {
  let tooltip = source.label
  if (source.page !== undefined) tooltip += ` · p.${source.page}`
  if (isLowConfidence(source)) tooltip += " — lower-confidence match; verify against the source"
  return tooltip
}

export const isLowConfidence = (source: AnswerSource) => source.confidence < LOW_CONFIDENCE_THRESHOLD

/// A finished answer's evidence as worth keeping: the passages it cites, each with only the text the chips show;
/// the others become null so every marker keeps its position and the passage count stays.
export function citedEvidence(text: string, evidence: readonly unknown[]): (EvidencePassage | null)[] {
  const cited = new Set<number>()
  for (const match of splitGroupedMarkers(text).matchAll(/\[\^e(\d+)\]/g)) cited.add(Number(match[1]) - 1)
  return evidence.map((item, index) => {
    const passage = cited.has(index) ? toEvidencePassage(item) : undefined
    return passage ? { ...passage, text: passageText(passage).text } : null
  })
}
