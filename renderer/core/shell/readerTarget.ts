// What a reader tab opens, and the window events that ask the app shell to open one or to close those of papers.

export type ReaderTarget = {
  filePath: string
  title?: string
  paperId?: string
  /** A review's submission, kept out of the library: the review assistant answers about it. */
  review?: boolean
  page?: number
  rects?: unknown[]
  snippet?: string
  translate?: { lang: string; sourceTitle?: string }
  /** The manuscript the PDF was compiled from: a double click on a word opens its source line. */
  source?: { root: string; mainTexPath: string }
}

export const OPEN_READER_EVENT = "wq:open-reader"

export function openReader(target: ReaderTarget): void {
  window.dispatchEvent(new CustomEvent(OPEN_READER_EVENT, { detail: target }))
}

export const CLOSE_PAPER_READERS_EVENT = "wq:close-paper-readers"

/// Closes the reader tabs of papers deleted from the library: their stored PDFs and highlights are gone.
export function closePaperReaders(paperIds: readonly string[]): void {
  if (paperIds.length) window.dispatchEvent(new CustomEvent(CLOSE_PAPER_READERS_EVENT, { detail: paperIds }))
}
