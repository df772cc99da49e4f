// Project-wide text search: the field and its three switches, the status line, and the matches per file.
import { useEffect, useRef, useState } from "react"
import { CaseSensitive, ChevronDown, ChevronRight, FileText, Regex, WholeWord } from "lucide-react"
import { IconButton, Pill } from "../../core/kit"
import type { ProjectSearchMatch } from "../../core/project/projectTypes"
import { matchPreview, searchSummary, splitPath } from "./projectSearch"
import { useProjectSearch, type SearchFlags, type SearchFunction } from "./useProjectSearch"
import { keepTypingFocus } from "../../core/shell/typedKeys"

type ProjectSearchPanelProps = {
  root: string | null
  search: SearchFunction | undefined
  /** `alone`: in a tab of its own (a double click), even for a file the continuous manuscript shows. */
  onOpenMatch: (path: string, match: ProjectSearchMatch, alone?: boolean) => void
}

const SWITCHES = [
  { flag: "caseSensitive", label: "Match case", icon: CaseSensitive },
  { flag: "wholeWord", label: "Match whole word", icon: WholeWord },
  { flag: "useRegex", label: "Use regular expression", icon: Regex },
] as const

export function ProjectSearchPanel({ root, search, onOpenMatch }: ProjectSearchPanelProps) {
  const [query, setQuery] = useState("")
  const [options, setOptions] = useState<SearchFlags>({ caseSensitive: false, wholeWord: false, useRegex: false })
  const { result, searching } = useProjectSearch(root, search, query, options)
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set())
  useEffect(() => setCollapsed(new Set()), [result])
  const field = useRef<HTMLInputElement>(null)
  useEffect(() => field.current?.focus(), [])

  const summary = searchSummary(result)
  let status = null
  if (searching) status = <span>Searching…</span>
  else if (result?.error)
    status = (
      <span className="search-panel__error" title={result.error}>
        {result.error}
      </span>
    )
  else if (summary) status = <span>{summary}</span>
  else if (!root) status = <span>No workspace available to search.</span>
  else if (query.trim() && !search) status = <span className="search-panel__error">Search bridge unavailable.</span>

  return (
    <div className="search-panel">
      <div className="search-panel__bar">
        <input
          ref={field}
          className="search-panel__field"
          type="search"
          placeholder="Search project"
          aria-label="Search project"
          spellCheck={false}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        {SWITCHES.map(({ flag, label, icon }) => (
          <IconButton
            key={flag}
            icon={icon}
            label={label}
            size="sm"
            tooltipSide="bottom"
            tooltipDelay={0}
            active={options[flag]}
            onClick={() => setOptions((was) => ({ ...was, [flag]: !was[flag] }))}
          />
        ))}
      </div>
      {status && <div className="search-panel__status">{status}</div>}
      <ul className="search-panel__files">
        {result?.files.map((file) => {
          const open = !collapsed.has(file.path)
          const [name, folder] = splitPath(file.path)
          return (
            <li key={file.path}>
              <button
                type="button"
                className="search-panel__file"
                aria-expanded={open}
                onClick={() =>
                  setCollapsed((was) => {
                    const next = new Set(was)
                    if (!next.delete(file.path)) next.add(file.path)
                    return next
                  })
                }
              >
                {open ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />}
                <FileText size={13} aria-hidden />
                <strong>{name}</strong>
                {folder && <span className="search-panel__folder">{folder}</span>}
                <Pill>{file.matches.length}</Pill>
              </button>
              {open && (
                <ul className="search-panel__matches">
                  {file.matches.map((match, index) => (
                    <li key={index}>
                      <MatchButton match={match} onOpen={(alone) => onOpenMatch(file.path, match, alone)} />
                    </li>
                  ))}
                </ul>
              )}
            </li>
          )
        })}
      </ul>
    </div>
  )
}

function MatchButton({ match, onOpen }: { match: ProjectSearchMatch; onOpen: (alone: boolean) => void }) {
  const { before, hit, after } = matchPreview(match)
  return (
    <button
      type="button"
      className="search-panel__match"
      title={"Line " + match.line}
      onMouseDown={keepTypingFocus}
      onClick={() => onOpen(false)}
      onDoubleClick={() => onOpen(true)}
    >
      <span className="search-panel__line">{match.line}</span>
      <span className="search-panel__preview">
        {before}
        <mark>{hit}</mark>
        {after}
      </span>
    </button>
  )
}
