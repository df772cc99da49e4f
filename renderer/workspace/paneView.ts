// How the working area is split between the writing side and the output side (the Markdown preview).

export type PaneView = "split" | "editor" | "pdf"

export const PANE_VIEW_OPTIONS = [
  { v: "split", label: "Writing + Reading" },
  { v: "editor", label: "Writing" },
  { v: "pdf", label: "Reading" },
] as const satisfies readonly { v: PaneView; label: string }[]

export type PaneLayout = { writing: boolean; output: "none" | "side" | "full" }

/// What the output side has: something to read (a compiled PDF or a Markdown preview), only the build log, or nothing.
export type OutputShown = "readable" | "log" | "none"

/// The view switch is offered only for something to read; the build log alone is no reading view.
export const offersViewSwitch = (output: OutputShown) => output === "readable"

/// The writing side stays unless the reader asked for the output alone; the output shows unless asked away.
/// A version or reference tab (`tabPane`) is never hidden by the reading view: it shows beside the output. The
/// build log alone, with no switch to choose a view by, shows beside the writing.
export function paneLayout(view: PaneView, output: OutputShown, tabPane = false): PaneLayout {
  if (output === "none") return { writing: true, output: "none" }
  if (output === "log" || (tabPane && view === "pdf")) return { writing: true, output: "side" }
  if (view === "editor") return { writing: true, output: "none" }
  if (view === "pdf") return { writing: false, output: "full" }
  return { writing: true, output: "side" }
}

export type PreviewKind = "compile-log" | "markdown" | "compiled-pdf" | "none"

/// What the output side shows, as the assistant is told: the build log, the Markdown preview or the PDF.
export function previewKind(shown: { log: boolean; markdown: boolean; pdf: boolean }): PreviewKind {
  if (shown.log) return "compile-log"
  if (shown.markdown) return "markdown"
  return shown.pdf ? "compiled-pdf" : "none"
}

/// The narrowest the writing column gets beside the output, and the narrowest output shown beside it.
export const WRITING_MIN_WIDTH = 420
export const OUTPUT_MIN_WIDTH = 380

export type RoomStep = "fits" | "fold-sidebar" | "output-away"

/// What gives way when the row of writing and output narrows below both their smallest widths: the sidebar folds
/// first, when the row just narrowed under a sidebar that was already open; otherwise (the sidebar folded already, or
/// the writer opened it themselves) the output leaves the side, to be read in the reading view.
/// `was` is the last measure (its width infinite before the first, so a row opened narrow folds the sidebar too).
export function roomForWriting(
  width: number,
  was: { width: number; sidebarOpen: boolean },
  sidebarOpen: boolean,
): RoomStep {
  if (width <= 0 || width >= WRITING_MIN_WIDTH + OUTPUT_MIN_WIDTH) return "fits"
  const narrowedUnderSidebar = sidebarOpen && was.sidebarOpen && width < was.width
  return narrowedUnderSidebar ? "fold-sidebar" : "output-away"
}
