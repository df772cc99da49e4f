// Searching a document's pages for a query: every occurrence as line rectangles, and stepping through them.
import type { PDFPageProxy } from "pdfjs-dist"
import { findTextMatchesInItems, normalizeSearchText, toTextItems, type PdfRect } from "../pdf/pageText"

export const PDF_SEARCH_DEBOUNCE_MS = 220

export type PdfSearchMatch = { page: number; rects: PdfRect[] }

/// The matches on one page, and whether the page has any text at all (a scan has none); a rotated page or one
/// whose text cannot be read has no matches.
export async function findTextMatches(
  page: PDFPageProxy,
  query: string,
): Promise<{ matches: PdfRect[][]; hasText: boolean }> {
  try {
    const items = toTextItems(await page.getTextContent())
    const hasText = items.some((item) => item.str.trim() !== "")
    if (normalizeSearchText(query) === "" || page.rotate % 360 !== 0) return { matches: [], hasText }
    return { matches: findTextMatchesInItems(items, query, page.getViewport({ scale: 1 }).height), hasText }
  } catch {
    return { matches: [], hasText: false }
  }
}

/// The next active index, wrapping around; −1 while there are no matches.
export function stepMatchIndex(current: number, step: number, count: number): number {
  if (count === 0) return -1
  return (Math.max(current, 0) + step + count) % count
}

export function groupMatchesByPage(matches: readonly PdfSearchMatch[]): Map<number, PdfRect[]> {
  const byPage = new Map<number, PdfRect[]>()
  for (const match of matches) byPage.set(match.page, [...(byPage.get(match.page) ?? []), ...match.rects])
  return byPage
}
