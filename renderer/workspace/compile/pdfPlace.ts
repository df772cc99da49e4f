// Where the reader is in a compiled PDF, kept across rebuilds of the same manuscript: the page at the top edge
// of the pane and how far into it, as a share of its height, so a zoom in between does not move the place.

export type PdfPlace = { page: number; offset: number; left: number }

/// Page boxes as the pane lays them out, top first, in pixels from the pane's top edge.
export type PageBox = { top: number; height: number }

/// The page at the top edge (the first that reaches below it, else the last) and the share of it above.
export function placeOf(pages: readonly PageBox[], left: number): PdfPlace | null {
  if (pages.length === 0) return null
  const below = pages.findIndex((box) => box.top + box.height > 0)
  const index = below === -1 ? pages.length - 1 : below
  const box = pages[index]
  return { page: index + 1, offset: box.height > 0 ? (0 - box.top) / box.height : 0, left }
}

/// How far to scroll down so that the place is at the top edge again; a page the new build no longer has
/// gives way to its last page.
export function scrollToPlace(pages: readonly PageBox[], place: PdfPlace): number | null {
  const box = pages[Math.min(place.page, pages.length) - 1]
  return box ? box.top + place.offset * box.height : null
}
