// What the command palette lists for a query: the matching commands, then up to 8 library papers.
import { matchesLibraryQuery, paperTitle, type LibraryPaper } from "../../core/engine/libraryPaper"
import { formatShortcut } from "../../core/kit/shortcuts"

export type PaletteCommandId = "nav-plan" | "nav-references" | "nav-venues" | "nav-workspace" | "import" | "settings"

export type PaletteEntry =
  | { kind: "command"; id: PaletteCommandId; label: string; hint?: string }
  | { kind: "paper"; id: string; paperId: string; label: string; hint?: string }

export const PALETTE_COMMANDS: readonly PaletteEntry[] = [
  { kind: "command", id: "nav-plan", label: "Go to Plan", hint: formatShortcut("mod+1") },
  { kind: "command", id: "nav-references", label: "Go to Library", hint: formatShortcut("mod+2") },
  { kind: "command", id: "nav-venues", label: "Go to Venues", hint: formatShortcut("mod+3") },
  { kind: "command", id: "nav-workspace", label: "Go to Workspace", hint: formatShortcut("mod+5") },
  { kind: "command", id: "import", label: "Import references (.bib / .ris / PDF)…" },
  { kind: "command", id: "settings", label: "Open Settings", hint: formatShortcut("mod+,") },
]

export const PAPER_QUERY_MIN = 2
export const PAPER_RESULTS_MAX = 8

export const normalisePaletteQuery = (text: string) => text.trim().toLowerCase()

export function paletteEntries(text: string, papers: readonly LibraryPaper[]): PaletteEntry[] {
  const query = normalisePaletteQuery(text)
  const commands = PALETTE_COMMANDS.filter((entry) => entry.label.toLowerCase().includes(query))
  if (query.length < PAPER_QUERY_MIN) return commands
  const found: PaletteEntry[] = papers
    .filter((paper) => matchesLibraryQuery(paper, query))
    .slice(0, PAPER_RESULTS_MAX)
    .map((paper) => ({
      kind: "paper",
      id: "paper-" + paper.id,
      paperId: paper.id,
      label: paperTitle(paper),
      hint: paper.year ? String(paper.year) : undefined, // 0: unknown.
    }))
  return [...commands, ...found]
}

/// The cursor after an arrow key: never past either end.
export function moveCursor(cursor: number, key: "ArrowDown" | "ArrowUp", count: number): number {
  if (count === 0) return 0
  return key === "ArrowDown" ? Math.min(cursor + 1, count - 1) : Math.max(cursor - 1, 0)
}
