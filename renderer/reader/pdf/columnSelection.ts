// Where a text selection ends when the pointer leaves the text: a drag that ends in empty page space (the gutter
// of a two-column page, or past the end of a paragraph's short last line) would otherwise extend to the end of
// the text layer and take in the other column.

export type Box = { left: number; top: number; right: number; bottom: number }

/// The text box where the selection ends, and whether it ends after it (the pointer is right of it, or below its
/// middle) or before it. The box is the line beside the pointer, of the anchor's column, else the column's box
/// nearest to the pointer. The column's boxes overlap the anchor horizontally, and the lines beside the pointer
/// start within their span; null when no box overlaps the anchor.
export function columnSelectionEnd(
  anchor: Box,
  boxes: readonly Box[],
  x: number,
  y: number,
): { index: number; after: boolean } | null {
  const sized = (box: Box) => box.right - box.left > 0
  const column = new Set(boxes.filter((box) => sized(box) && box.right > anchor.left && box.left < anchor.right))
  if (column.size === 0) return null
  const left = Math.min(...[...column].map((box) => box.left))
  const right = Math.max(...[...column].map((box) => box.right))
  // A short line (a paragraph's last) need not reach under the anchor: it is still the one the pointer is beside.
  const beside = (box: Box) => box.top <= y && y <= box.bottom && box.left <= x && box.left >= left && box.left < right
  const distance = (box: Box) => {
    const dx = x < box.left ? box.left - x : x > box.right ? x - box.right : 0
    const dy = y < box.top ? box.top - y : y > box.bottom ? y - box.bottom : 0
    return Math.hypot(dx, dy)
  }
  const nearest = (candidates: (box: Box) => boolean) => {
    let best: number | null = null
    for (let index = 0; index < boxes.length; index++) {
      const box = boxes[index]
      if (sized(box) && candidates(box) && (best === null || distance(box) < distance(boxes[best]))) best = index
    }
    return best
  }
  const index = nearest(beside) ?? nearest((box) => column.has(box))
  if (index === null) return null
  const box = boxes[index]
  return { index, after: x > box.right || (x >= box.left && y > (box.top + box.bottom) / 2) }
}
