// What an empty conversation offers, by the screen the panel sits on: the Plan, Venues and Reviews screens have no
// document to summarise, so they suggest what their own work is about.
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
  plan: {
    lead: "I can plan your writing, weigh your deadlines, and suggest where to submit.",
    suggestions: [
      {
        label: "Plan my week",
        prompt: "Look at my manuscripts, their status and deadlines, and suggest what to work on this week.",
      },
      { label: "Check deadlines", prompt: "Which of my manuscripts have deadlines coming up, and are any at risk?" },
      { label: "Suggest a venue", prompt: "Suggest venues that fit the selected manuscript." },
    ],
  },
  venues: {
    lead: "I can find venues that fit your work and compare their scope and deadlines.",
    suggestions: [
      { label: "Find a venue", prompt: "Find journals and conferences that fit my manuscript's topic." },
      { label: "Compare venues", prompt: "Compare the venues I track by scope, audience and review time." },
      { label: "Upcoming deadlines", prompt: "Which venues have submission deadlines in the next three months?" },
    ],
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
