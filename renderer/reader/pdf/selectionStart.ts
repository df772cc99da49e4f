// Where a selection starts when the pointer goes down in a text layer's empty space: in the margin beside a line or
// between two lines. The browser would place it at the layer's own start (the page's first text), so a drag that
// starts a few pixels left of a line would take in everything above it; a desktop reader starts at the nearest text.

export type Box = { left: number; top: number; right: number; bottom: number }

const distance = (box: Box, x: number, y: number) => {
  const dx = x < box.left ? box.left - x : x > box.right ? x - box.right : 0
  const dy = y < box.top ? box.top - y : y > box.bottom ? y - box.bottom : 0
  return Math.hypot(dx, dy)
}

/// The index of the box nearest to the point (the first of equals), or null when there is none with a size.
export function nearestBox(boxes: readonly Box[], x: number, y: number): number | null {
  let best: number | null = null
  for (let index = 0; index < boxes.length; index++) {
    const box = boxes[index]
    if (box.right - box.left <= 0 && box.bottom - box.top <= 0) continue
    if (best === null || distance(box, x, y) < distance(boxes[best], x, y)) best = index
  }
  return best
}

/// The caret offset nearest to the point among a span's characters (their boxes, in order): before the nearest
/// character when the point is before its middle along the line, after it otherwise. A line runs left to right
/// when `horizontal`, else top to bottom.
export function caretOffset(chars: readonly Box[], x: number, y: number, horizontal: boolean): number {
  const index = nearestBox(chars, x, y)
  if (index === null) return 0
  const char = chars[index]
  const before = horizontal ? x < (char.left + char.right) / 2 : y < (char.top + char.bottom) / 2
  return before ? index : index + 1
}

/// Where a drag pressed at (x, y) on a word's first letter starts, the browser having put the caret at `offset` of
/// `text` and `letter` being the box of the letter left of it: before that letter when it begins a word and the
/// press lies within it, else at `offset`. The layer's letters match the page's only over a whole line, and a
/// press a pixel or two into a narrow first letter is often past its middle.
export function wordStartOffset(text: string, offset: number, letter: Box, x: number, y: number): number {
  const begins = offset >= 1 && /\S/.test(text[offset - 1]) && (offset === 1 || /\s/.test(text[offset - 2]))
  const within = letter.left <= x && x <= letter.right && letter.top <= y && y <= letter.bottom
  return begins && within ? offset - 1 : offset
}
