// LaTeX's colours without a syntax tree. Each line is tokenized by the stream tokenizer from the state the line
// before it ended in; after a change, lines are tokenized again only until one ends in the state it ended in before
// (at the latest at a blank line, where the tokenizer starts over), so a key typed inside a chapter costs its own
// paragraph, not everything down to the end of what the editor shows.
import { HighlightStyle, StringStream } from "@codemirror/language"
import { stex } from "@codemirror/legacy-modes/mode/stex"
import { RangeSetBuilder, type Text } from "@codemirror/state"
import { Decoration, type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view"
import { tags, type Tag } from "@lezer/highlight"

export const latexHighlightStyle = HighlightStyle.define([
  { tag: [tags.tagName, tags.special(tags.variableName)], color: "var(--syntax-command)" },
  { tag: tags.comment, color: "var(--syntax-comment)", fontStyle: "italic" },
  { tag: tags.bracket, color: "var(--syntax-punct)" },
  { tag: tags.atom, color: "var(--syntax-math)" },
  { tag: [tags.number, tags.string], color: "var(--syntax-literal)" },
  { tag: [tags.keyword, tags.standard(tags.variableName)], color: "var(--syntax-keyword)" },
  { tag: tags.invalid, color: "var(--syntax-invalid)" },
])

// The tokenizer's names for what it finds, as highlighting tags.
const TOKEN_TAGS: Record<string, Tag> = {
  tag: tags.tagName,
  "variableName.special": tags.special(tags.variableName),
  comment: tags.comment,
  bracket: tags.bracket,
  atom: tags.atom,
  number: tags.number,
  string: tags.string,
  keyword: tags.keyword,
  builtin: tags.standard(tags.variableName),
  error: tags.invalid,
}
const marks = new Map<string, Decoration | null>()
function markFor(token: string): Decoration | null {
  let mark = marks.get(token)
  if (mark === undefined) {
    const tag = TOKEN_TAGS[token]
    const cls = tag ? latexHighlightStyle.style([tag]) : null
    mark = cls ? Decoration.mark({ class: cls }) : null
    marks.set(token, mark)
  }
  return mark
}

// The tokenizer's state: the commands whose arguments are open, and what reads next.
type Command = { name: string; bracketNo: number; argument: unknown }
type State = { cmdState: Command[]; f: unknown }
const parser = stex as unknown as {
  startState(): State
  token(stream: StringStream, state: State): string | null
  blankLine(state: State, indentUnit: number): void
}
// A copy that tokenizing on cannot change: the tokenizer counts brackets inside the commands it keeps.
const copy = (state: State): State => ({
  cmdState: state.cmdState.map((command) => Object.assign(Object.create(Object.getPrototypeOf(command)), command)),
  f: state.f,
})
const sameState = (a: State, b: State) =>
  a.f === b.f &&
  a.cmdState.length === b.cmdState.length &&
  a.cmdState.every((command, i) => {
    const other = b.cmdState[i]
    return command.name === other.name && command.bracketNo === other.bracketNo && command.argument === other.argument
  })

const MAX_LINE_LENGTH = 10000
// Lines past what shows that a change tokenizes again while looking for the state it had: beyond, they wait until
// they show.
const SETTLE_LINES = 200

type Line = {
  /** The state at the line's end, kept as a copy. */
  end: State
  /** Tokens as (from, to) offsets in the line and their mark. */
  tokens: { from: number; to: number; mark: Decoration }[]
}

function tokenizeLine(text: string, state: State): Line["tokens"] {
  const stream = new StringStream(text, 4, 2)
  const tokens: Line["tokens"] = []
  if (stream.eol()) parser.blankLine(state, 2)
  while (!stream.eol()) {
    let token: string | null = null
    // As the editor's own stream reading: a tokenizer that reads nothing is asked again, then passed by a character.
    for (let tries = 0; tries < 10 && stream.pos === stream.start; tries++) token = parser.token(stream, state)
    if (stream.pos === stream.start) stream.pos++
    const mark = token ? markFor(token) : null
    const last = tokens[tokens.length - 1]
    if (mark && last && last.mark === mark && last.to === stream.start) last.to = stream.pos
    else if (mark) tokens.push({ from: stream.start, to: stream.pos, mark })
    stream.start = stream.pos
    if (stream.start > MAX_LINE_LENGTH) break
  }
  return tokens
}

/// The tokenized lines of a text, from its first line on, kept in step with its changes.
export class LatexLines {
  lines: Line[] = []
  /** How many lines the last call tokenized: what a change cost. */
  tokenized = 0

  private startOf(line: number): State {
    return line === 1 ? parser.startState() : copy(this.lines[line - 2].end)
  }

  /// Tokenizes `line` from `state`, which is left as the line's end state to go on from.
  private tokenize(doc: Text, line: number, state: State): Line {
    this.tokenized++
    const tokens = tokenizeLine(doc.line(line).text, state)
    return { end: copy(state), tokens }
  }

  /// Tokenizes the lines up to `upto` not tokenized yet.
  ensure(doc: Text, upto: number) {
    const last = Math.min(upto, doc.lines)
    if (this.lines.length >= last) return
    const state = this.startOf(this.lines.length + 1)
    for (let line = this.lines.length + 1; line <= last; line++) {
      this.lines.push(this.tokenize(doc, line, state))
    }
  }

  /// Takes in a change: lines from the first changed one are tokenized again until one ends as its old line did;
  /// the lines after it are the old ones. `shown` is the last line on show.
  update(update: ViewUpdate, shown: number) {
    this.tokenized = 0
    const before = update.startState.doc
    const doc = update.state.doc
    let first = Infinity
    let lastNew = 0
    update.changes.iterChangedRanges((fromA, _toA, _fromB, toB) => {
      first = Math.min(first, before.lineAt(fromA).number)
      lastNew = Math.max(lastNew, doc.lineAt(toB).number)
    })
    if (first > this.lines.length) return
    const old = this.lines
    const shift = doc.lines - before.lines
    this.lines = old.slice(0, first - 1)
    const state = this.startOf(first)
    for (let line = first; line <= doc.lines; line++) {
      const tokenized = this.tokenize(doc, line, state)
      this.lines.push(tokenized)
      const was = line - shift // The same line before the change, past the changed ones.
      if (line >= lastNew && was >= 1 && was <= old.length && sameState(tokenized.end, old[was - 1].end)) {
        this.lines = this.lines.concat(old.slice(was)) // Not pushed as arguments: a file can have 100,000s of lines.
        return
      }
      // Past what shows (a paste of thousands of lines too), or the old lines ran out: the rest waits until it shows.
      if (line > shown + SETTLE_LINES || (line >= lastNew && was >= old.length)) return
    }
  }
}

function decorate(view: EditorView, lines: LatexLines): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>()
  const { doc } = view.state
  for (const { from, to } of view.visibleRanges) {
    const last = doc.lineAt(to).number
    lines.ensure(doc, last)
    for (let number = doc.lineAt(from).number; number <= last; number++) {
      const start = doc.line(number).from
      for (const token of lines.lines[number - 1].tokens) builder.add(start + token.from, start + token.to, token.mark)
    }
  }
  return builder.finish()
}

export const latexHighlighting = ViewPlugin.fromClass(
  class {
    lines = new LatexLines()
    decorations: DecorationSet
    constructor(view: EditorView) {
      this.decorations = decorate(view, this.lines)
    }
    update(update: ViewUpdate) {
      if (update.docChanged) {
        const ranges = update.view.visibleRanges
        const shown = ranges.length ? update.state.doc.lineAt(ranges[ranges.length - 1].to).number : 1
        this.lines.update(update, shown)
      }
      if (update.docChanged || update.viewportChanged) this.decorations = decorate(update.view, this.lines)
    }
  },
  { decorations: (plugin) => plugin.decorations },
)
