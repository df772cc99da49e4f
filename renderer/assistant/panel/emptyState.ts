// What an empty conversation offers, by the screen the panel sits on: only questions whose material the screen's
// turn carries. Reviews has its submission rather than a document of the user's; the Plan and Venues have neither.
import type { AssistantPage } from "./assistantScope"

export type Suggestion = { label: string; prompt: string }
export type EmptyStateText = { lead: string; suggestions: readonly Suggestion[] }

const DOCUMENT: EmptyStateText = {
  lead: "I can summarize a paper, find related work, and check its citations.",
  suggestions: [
    { label: "Summarize this document", prompt: "Summarize the key points and contributions of this document." },
    { label: "Find related work", prompt: "Find research related to this topic." },
    { label: "Check its citations", prompt: "Check whether the citations in this document are accurate." },
  ],
}

export const EMPTY_STATES: Record<AssistantPage, EmptyStateText> = {
  workspace: DOCUMENT,
  references: DOCUMENT,
  // The Plan's turn carries the selected manuscript alone and Venues' nothing: a suggested question about all of
  // the user's manuscripts or tracked venues would be answered blind.
  plan: {
    lead: "Select a manuscript, and I can weigh its deadline and suggest where to submit it.",
    suggestions: [],
  },
  venues: {
    lead: "I can find journals and conferences that fit a topic you describe.",
    suggestions: [],
  },
  reviews: {
    lead: "I can summarize a submission, weigh its claims, and help you draft your review.",
    suggestions: [
      {
        label: "Summarize the submission",
        prompt: "Summarize the key points and contributions of this submission.",
      },
      {
        label: "Weigh its evidence",
        prompt: "Do the results support the submission's main claims? Point out gaps in the evidence.",
      },
      {
        label: "Draft my review",
        prompt:
          "Draft a structured review of this submission: a summary, its strengths and weaknesses, and questions for the authors.",
      },
    ],
  },
}
