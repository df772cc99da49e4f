// PDFs the renderer has just stored or attached, by paper id, so they open before the list reloads.
const paths = new Map<string, string>()

export function rememberStoredPdf(paperId: string, path: string): void {
  if (paperId && path) paths.set(paperId, path)
}

export function forgetStoredPdf(paperId: string): void {
  paths.delete(paperId)
}

export function storedPdfPath(paperId: string): string | undefined {
  return paths.get(paperId)
}
