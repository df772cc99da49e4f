// How the working area is split between the writing side and the output side (the Markdown preview).

export type PaneView = "split" | "editor" | "pdf"

export const PANE_VIEW_OPTIONS = [
  { v: "split", label: "Writing + Reading" },
  { v: "editor", label: "Writing" },
  { v: "pdf", label: "Reading" },
] as const satisfies readonly { v: PaneView; label: string }[]

/// A Markdown file by its extension, in any case.
export const isMarkdownPath = (path: string) => /\.(md|markdown)$/i.test(path)

export type PaneLayout = { writing: boolean; output: "none" | "side" | "full" }

/// The writing side stays unless the reader asked for the output alone; the output shows unless asked away.
export function paneLayout(view: PaneView, hasOutput: boolean): PaneLayout {
  if (!hasOutput) return { writing: true, output: "none" }
  if (view === "editor") return { writing: true, output: "none" }
  if (view === "pdf") return { writing: false, output: "full" }
  return { writing: true, output: "side" }
}
