// One text run of an answer. Plain text with its line breaks until the answer renderer is wired in here.
export function AnswerText({ text }: { text: string; evidence?: unknown[]; streaming: boolean }) {
  return <div className="assistant-answer">{text}</div>
}
