import "./answer.css"
import { TriangleAlert } from "lucide-react"
import { Tooltip } from "../../core/kit/Tooltip"
import { answerSources, isLowConfidence, numberRanges, sourceTooltip, type CitationResolver } from "./citations"

type AnswerSourcesProps = {
  text: string
  evidence: readonly unknown[] | undefined
  resolver: CitationResolver
  /// The row waits for the end of the turn: numbers shift while markers stream in.
  finished: boolean
}

/// The papers a finished grounded answer cites, or a note that it was grounded but cites none.
export function AnswerSources({ text, evidence, resolver, finished }: AnswerSourcesProps) {
  if (!finished || !evidence || evidence.length === 0) return null
  const sources = answerSources(text, evidence, resolver)
  if (sources.length === 0) {
    const count = evidence.length
    return (
      <div className="answer-sources answer-sources--none">
        Grounded in your library ({count} passage{count === 1 ? "" : "s"}).
      </div>
    )
  }
  return (
    <div className="answer-sources">
      <span className="answer-sources__heading">Sources</span>
      {sources.map((source) => {
        const content = (
          <>
            <span className="answer-sources__numbers">[{numberRanges(source.numbers)}]</span>
            <span className="answer-sources__label">{source.label}</span>
            {isLowConfidence(source) && (
              <TriangleAlert className="answer-sources__warning" aria-label="lower-confidence match" size={12} />
            )}
          </>
        )
        return (
          <Tooltip key={source.label} label={sourceTooltip(source)}>
            {source.onClick ? (
              <button type="button" className="answer-sources__item" onClick={source.onClick}>
                {content}
              </button>
            ) : (
              <span className="answer-sources__item">{content}</span>
            )}
          </Tooltip>
        )
      })}
    </div>
  )
}
