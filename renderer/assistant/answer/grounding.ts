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
}

export function libraryGroundingApplies(conditions: GroundingConditions): boolean {
  const wanted = conditions.groundInLibrary ?? conditions.page === "references"
  return wanted && conditions.clientReady && conditions.text.trim() !== "" && conditions.libraryCount !== 0
}

/// The send options of a grounded turn, or undefined to send it as it is.
export async function groundedSendOptions(
  client: Pick<EngineClient, "evidence">,
  question: string,
): Promise<{ agentPrompt: string; evidence: EvidencePassage[] } | undefined> {
  try {
    const passages = evidencePassagesOf(await client.evidence.find({ claim: question, top_k: EVIDENCE_TOP_K }))
    if (passages.length === 0) return undefined
    const { prompt, evidence } = evidencePrompt(question, passages)
    return evidence.length === 0 ? undefined : { agentPrompt: prompt, evidence }
  } catch {
    return undefined
  }
}
