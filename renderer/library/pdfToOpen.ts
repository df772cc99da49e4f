// Which of a paper's stored PDFs a reader opens: the current one (the engine lists the newest first), unless the
// paper's indexing failed, when the newest is the PDF that could not be read and an earlier one that was read
// (it has a page count) opens instead.

/// The path to open from a reference detail's `files`, or null when none has a path.
export function pdfToOpen(files: unknown, indexFailed: boolean): string | null {
  const withPath = (Array.isArray(files) ? files : []).filter(
    (file): file is { path: string; page_count?: unknown } => typeof file?.path === "string" && file.path !== "",
  )
  const read = indexFailed ? withPath.find((file) => typeof file.page_count === "number" && file.page_count > 0) : null
  return (read ?? withPath[0])?.path ?? null
}
