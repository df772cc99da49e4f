// An assistant answer as React elements: the answer's Markdown subset, its citation markers as numbered chips,
// and its links made safe (or turned into in-app actions by the panel's link resolver).
import "./answer.css"
import type { ReactNode } from "react"
import { Tooltip } from "../../core/kit/Tooltip"
import { CitationChip, UnverifiedCitation } from "./CitationChip"
import {
  closeStreamingText,
  isSafeLinkTarget,
  parseAnswer,
  parseInline,
  splitGroupedMarkers,
  type Block,
  type Inline,
} from "./answerMarkdown"
import { citationNumbers, type CitationResolver } from "./citations"
import type { LinkResolver } from "./workspaceLinks"

export type RenderAnswerOptions = {
  /// The text is the run being written: an open `code` or **bold** shows closed.
  streaming?: boolean
  /// Chip numbers over the whole answer, when it is rendered in several runs.
  numbers?: Map<string, number>
}

type Context = { resolver?: CitationResolver; links?: LinkResolver; numbers: Map<string, number> }

export function renderAnswer(
  text: string,
  resolver?: CitationResolver | null,
  links?: LinkResolver | null,
  options: RenderAnswerOptions = {},
): ReactNode {
  let source = options.streaming ? closeStreamingText(text) : text
  if (resolver) source = splitGroupedMarkers(source)
  const context: Context = {
    resolver: resolver ?? undefined,
    links: links ?? undefined,
    numbers: options.numbers ?? (resolver ? citationNumbers(source, resolver) : new Map()),
  }
  const document = parseAnswer(source)
  const blocks = document.title === null ? document.blocks : document.blocks.slice(1)
  return (
    <div className="answer">
      {document.title !== null && <div className="answer__title">{renderLine(document.title, context)}</div>}
      {blocks.map((block, index) => renderBlock(block, index, context))}
    </div>
  )
}

function renderBlock(block: Block, key: number, context: Context): ReactNode {
  switch (block.kind) {
    case "paragraph":
      return (
        <p key={key} className="answer__paragraph">
          {block.lines.map((line, index) => (
            <span key={index}>
              {index > 0 && <br />}
              {renderLine(line, context)}
            </span>
          ))}
        </p>
      )
    case "code":
      return (
        <pre key={key} className="answer__code" data-language={block.language || undefined}>
          <code>{block.text}</code>
        </pre>
      )
    case "rule":
      return <hr key={key} className="answer__rule" />
    case "list": {
      const items = block.items.map((item, index) => <li key={index}>{renderLine(item, context)}</li>)
      return block.ordered ? (
        <ol key={key} className="answer__list" start={block.start === 1 ? undefined : block.start}>
          {items}
        </ol>
      ) : (
        <ul key={key} className="answer__list">
          {items}
        </ul>
      )
    }
    default: {
      const unknown: never = block
      return unknown
    }
  }
}

const renderLine = (line: string, context: Context) => renderSpans(parseInline(line), context)

function renderSpans(spans: Inline[], context: Context): ReactNode[] {
  return spans.map((span, index) => renderSpan(span, index, context))
}

function renderSpan(span: Inline, key: number, context: Context): ReactNode {
  switch (span.kind) {
    case "text":
      return span.text
    case "code":
      return (
        <code key={key} className="answer__inline-code">
          {span.text}
        </code>
      )
    case "bold":
      return <strong key={key}>{renderSpans(span.children, context)}</strong>
    case "italic":
      return <em key={key}>{span.text}</em>
    case "marker": {
      if (!context.resolver) return `[^${span.name}]`
      const target = context.resolver(span.name)
      const number = context.numbers.get(span.name)
      if (!target || number === undefined) return <UnverifiedCitation key={key} />
      return <CitationChip key={key} number={number} target={target} />
    }
    case "link":
      return renderLink(span.text, span.target, key, context)
    default: {
      const unknown: never = span
      return unknown
    }
  }
}

function renderLink(text: string, target: string, key: number, context: Context): ReactNode {
  const action = context.links?.(target, text)
  if (action) {
    return (
      <Tooltip key={key} label={action.title}>
        <button type="button" className="answer__file-link" onClick={action.onClick}>
          {text}
        </button>
      </Tooltip>
    )
  }
  if (isSafeLinkTarget(target)) {
    return (
      <a key={key} className="answer__link" href={target} target="_blank" rel="noopener noreferrer">
        {text}
      </a>
    )
  }
  return (
    <span key={key} className="answer__unsafe-link" title={target}>
      {text}
    </span>
  )
}
