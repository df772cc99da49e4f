// Paths of PDFs the renderer has just stored or attached, so a fresh PDF opens before the paper list reloads.

const paths = new Map<string, string>()

export function rememberStoredPdf(paperId: string, path: string) {
  if (paperId && path) paths.set(paperId, path)
}

export function forgetStoredPdf(paperId: string) {
  paths.delete(paperId)
}

export const storedPdfPath = (paperId: string): string | undefined => paths.get(paperId)
