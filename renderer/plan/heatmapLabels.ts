// Month labels over the daily heat map sit in columns narrower than their text, so two months that start a
// column or two apart (the grid's first, partial month and the next) would run together as "DecJan".

/// Width of a label at the labels row's 9 px type: generous, so a kept label never touches the next.
export const labelWidth = (text: string) => text.length * 6 + 3

/// The labels to show: a label that would run into the next shown one is left out. Later labels win, so the
/// grid's partial first month gives way to the month that starts just after it.
export function spacedColumnLabels(texts: readonly string[], columnWidth: number): string[] {
  const shown = texts.map(() => "")
  let nextStart = Infinity
  for (let c = texts.length - 1; c >= 0; c--) {
    const text = texts[c]
    if (text === "" || c * columnWidth + labelWidth(text) > nextStart) continue
    shown[c] = text
    nextStart = c * columnWidth
  }
  return shown
}
