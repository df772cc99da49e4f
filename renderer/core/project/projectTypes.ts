// Records the shell hands back from project, build and version commands. Engine records passed through
// (tree, project info) keep the engine's snake_case names.

export type ProjectTreeNode = {
  name: string
  path: string
  type: "dir" | "file"
  children?: ProjectTreeNode[] | null
  editable?: boolean
}

export type ProjectInfo = {
  root: string
  name: string
  tree?: ProjectTreeNode[] | null
  isNew?: boolean
  [member: string]: unknown
}

export type ProjectChangedEvent = { root: string; reason: string; paths: string[] }

export type CompileProgressEvent = Record<string, unknown>

export type SearchOptions = { caseSensitive?: boolean; wholeWord?: boolean; useRegex?: boolean }

export type SeedFile = { relPath: string; content: string }

export type VersionKind = "change" | "auto" | "compile"

export type VersionEntry = {
  hash: string
  shortHash: string
  date: string
  message: string
  kind: VersionKind
  /** The history's first version: the project as it stood when its history began. */
  first?: true
}

export type VersionSaveResult = { version: VersionEntry | null; filesChanged: number }

export type LatexCompileResult = {
  pdfPath: string
  /** The PDF's bytes, as the desktop shell hands them beside the record. */
  pdf?: Uint8Array
  /** The PDF as a data URL, from a host that answers in JSON alone. */
  pdfDataUrl?: string
  compiler: string
  log: string
  dependencies?: string[]
}

export type ProjectSearchMatch = { line: number; column: number; endColumn: number; preview: string }

export type ProjectSearchResult = {
  files: { path: string; matches: ProjectSearchMatch[] }[]
  totalMatches: number
  truncated: boolean
  error?: string
}

export type SynctexSourcePosition = { relFile: string; line: number }

export type SynctexPdfPosition = {
  page: number
  hBp: number
  vBp: number
  wBp: number
  heightBp: number
  depthBp: number
}

export type SynctexUnmapped = { unmapped: true }
