// What a reader tab opens, and the window event that asks the app shell to open one.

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
