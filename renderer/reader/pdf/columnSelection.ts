// Where a text selection ends when the pointer leaves the text: a drag that ends in empty page space (the gutter
// of a two-column page) would otherwise extend to the end of the text layer and take in the other column.

export type Box = { left: number; top: number; right: number; bottom: number }

/// The text box of the anchor's column nearest to the pointer, and whether the selection ends after it (the
/// pointer is right of it, or below its middle) or before it. Boxes of the column overlap the anchor's
/// horizontally; null when none does.
export function columnSelectionEnd(
  anchor: Box,
  boxes: readonly Box[],
  x: number,
  y: number,
): { index: number; after: boolean } | null {
  let best: { index: number; distance: number } | null = null
  boxes.forEach((box, index) => {
    if (box.right <= anchor.left || box.left >= anchor.right || box.right - box.left <= 0) return
    const dx = x < box.left ? box.left - x : x > box.right ? x - box.right : 0
    const dy = y < box.top ? box.top - y : y > box.bottom ? y - box.bottom : 0
    const distance = Math.hypot(dx, dy)
    if (!best || distance < best.distance) best = { index, distance }
  })
  if (!best) return null
  const { index } = best
  const box = boxes[index]
  return { index, after: x > box.right || (x >= box.left && y > (box.top + box.bottom) / 2) }
}
