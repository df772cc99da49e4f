export const CHANGE_BAR_SQUARES = 5

/// How many of the five squares are green (added) and red (removed); the rest are grey. Null draws nothing.
export function changeBarSquares(added: number, removed: number): { green: number; red: number } | null {
  const total = added + removed
  if (total <= 0) return null
  const share = (n: number) => (n === 0 ? 0 : Math.max(1, Math.floor((n / total) * CHANGE_BAR_SQUARES + 0.5)))
  let green = share(added)
  let red = share(removed)
  while (green + red > CHANGE_BAR_SQUARES) {
    if (green >= red && green > 1) green -= 1
    else if (red > 1) red -= 1
    else break
  }
  return { green, red }
}
