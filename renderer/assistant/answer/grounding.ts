// Grounding a turn in the reference library: the engine finds passages that bear on the question, and the turn
// is sent with a prompt that allows only those. Any failure leaves the turn ungrounded, never unsent.
import type { EngineClient } from "../../core/engine/engineClient"
import { EVIDENCE_TOP_K, evidencePassagesOf, evidencePrompt, type EvidencePassage } from "./evidence"

export type GroundingConditions = {
  groundInLibrary?: boolean
  page: string
  clientReady: boolean
  text: string
  /// Undefined while the library is still loading, which counts as not empty.
  libraryCount: number | undefined
  /// The papers the user is looking at (a reader tab's paper, an open review's submissions).
  contextPaperIds?: readonly string[]
}

export function libraryGroundingApplies(conditions: GroundingConditions): boolean {
  if (!conditions.clientReady || conditions.text.trim() === "" || conditions.groundInLibrary === false) return false
  // A PDF on screen is evidence even when the library is empty or the page does not ground by default.
  if ((conditions.contextPaperIds?.length ?? 0) > 0) return true
  const wanted = conditions.groundInLibrary ?? conditions.page === "references"
  return wanted && conditions.libraryCount !== 0
}

/// The send options of a grounded turn, or undefined to send it as it is. `contextPaperIds` are searched beside
/// the library: a review's submission is never part of it.
export async function groundedSendOptions(
  client: Pick<EngineClient, "evidence">,
  question: string,
  contextPaperIds: readonly string[] = [],
): Promise<{ agentPrompt: string; evidence: EvidencePassage[] } | undefined> {
  try {
    const request = { claim: question, top_k: EVIDENCE_TOP_K }
    const reply = await client.evidence.find(
      contextPaperIds.length > 0 ? { ...request, include_paper_ids: [...contextPaperIds] } : request,
    )
    const passages = evidencePassagesOf(reply)
    if (passages.length === 0) return undefined
    const { prompt, evidence } = evidencePrompt(question, passages)
    return evidence.length === 0 ? undefined : { agentPrompt: prompt, evidence }
  } catch {
    return undefined
  }
}
