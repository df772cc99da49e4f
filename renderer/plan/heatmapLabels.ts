// Month labels over the daily heat map sit in columns narrower than their text, so two months that start a
// column or two apart (the grid's first, partial month and the next) would run together as "DecJan".

/// Width of a label at the labels row's 9 px type: generous, so a kept label never touches the next.
export const labelWidth = (text: string) => text.length * 6 + 3

/// The labels to show: every month change, unless it would run into the next shown label (later labels win, so the
/// months nearest today stay named); the first column names its partial month only where that leaves room.
export function spacedColumnLabels(texts: readonly string[], columnWidth: number): string[] {
  const shown = texts.map(() => "")
  let nextStart = Infinity
  for (let c = texts.length - 1; c >= 1; c--) {
    const text = texts[c]
    const start = c * columnWidth
    if (text === "" || start + labelWidth(text) > nextStart) continue
    shown[c] = text
    nextStart = start
  }
  if (texts[0] && labelWidth(texts[0]) <= nextStart) shown[0] = texts[0]
  return shown
}

/// The shown labels with the grid scrolled `offset` pixels: one that starts left of the visible edge but reaches
/// into it moves to the edge by `shift` pixels, or is dropped when it would then run into the next label (it would
/// be cut to its last letters).
export function labelsInView(shown: readonly string[], columnWidth: number, offset: number) {
  return shown.map((text, c) => {
    const start = c * columnWidth
    if (text === "" || start >= offset || start + labelWidth(text) <= offset) return { text, shift: 0 }
    const next = shown.findIndex((other, n) => n > c && other !== "")
    const room = next < 0 ? Infinity : next * columnWidth
    return offset + labelWidth(text) <= room ? { text, shift: offset - start } : { text: "", shift: 0 }
  })
}
