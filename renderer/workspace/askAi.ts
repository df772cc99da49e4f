// Handing the assistant a prompt from anywhere in the workspace: a window event that the inspector opens for.

export const ASK_AI_EVENT = "fenk:ask-ai"

export type CompileIssue = {
  severity: string
  file?: string | null
  line?: number | null
  message: string
  detail?: string | null
}

export function askAi(text: string): void {
  const prompt = text.trim()
  if (prompt) window.dispatchEvent(new CustomEvent(ASK_AI_EVENT, { detail: { prompt } }))
}

const QUOTES = '"""'

export function findCitationsPrompt(passage: string): string {
  return [
    "Find citations from my reference library for this passage:",
    "",
    QUOTES,
    passage.trim(),
    QUOTES,
    "",
    "Search my library and suggest the most relevant references. For each, give the citekey, a one-line reason it fits, and where in the passage it supports. If nothing in my library fits, say so plainly.",
  ].join("\n")
}

export function askForCitations(passage: string): void {
  if (passage.trim()) askAi(findCitationsPrompt(passage))
}

export function explainCompileIssuePrompt(issue: CompileIssue): string {
  const place = issue.file ? (issue.line != null ? `${issue.file}:${issue.line}` : issue.file) : "the compiled document"
  const lines = [`I hit this LaTeX ${issue.severity} while compiling (${place}):`, "", QUOTES, issue.message, QUOTES]
  if (issue.detail) lines.push("", "Additional diagnostic context:", issue.detail)
  lines.push(
    "",
    "Explain what it means in plain terms and how to fix it — give the exact edit to my source if you can.",
  )
  return lines.join("\n")
}

export const explainCompileIssue = (issue: CompileIssue) => askAi(explainCompileIssuePrompt(issue))
