// Deadlines are calendar dates, "YYYY-MM-DD"; day counts are between local calendar days, never hours / 24.

export type CalendarDay = { year: number; month: number; day: number } // month 1…12

const DAY_MS = 86_400_000

const CALENDAR_DAY = /^(\d{4})-(\d{2})-(\d{2})$/

/// The date a deadline text names, or null when it is not a real "YYYY-MM-DD" date ("TBA 2026", 2025-02-30).
export function parseDeadline(text: string | null | undefined): CalendarDay | null {
  const match = CALENDAR_DAY.exec(text?.trim() ?? "")
  if (!match) return null
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])]
  const check = new Date(Date.UTC(year, month - 1, day))
  if (check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null
  return { year, month, day }
}

export const localDay = (time: Date): CalendarDay => ({
  year: time.getFullYear(),
  month: time.getMonth() + 1,
  day: time.getDate(),
})

/// Whole days from `from` to `to`; both are plain dates, so daylight-saving changes never shift the count.
export const daysBetween = (from: CalendarDay, to: CalendarDay) =>
  Math.round((Date.UTC(to.year, to.month - 1, to.day) - Date.UTC(from.year, from.month - 1, from.day)) / DAY_MS)

export const formatDay = ({ year, month, day }: CalendarDay) =>
  `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`

// One formatter of each kind: toLocaleDateString makes a new one at every call, and lists that format a date per
// row or per cell (the Plan's activity grid: a year of days for each manuscript) took seconds to show.
const formatters = new Map<string, Intl.DateTimeFormat>()
/// The user's locale's formatter for these options, made once.
export function localDateFormat(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = JSON.stringify(options)
  let format = formatters.get(key)
  if (!format) formatters.set(key, (format = new Intl.DateTimeFormat(undefined, options)))
  return format
}

/// A date text as the user's locale writes a day ("Dec 20, 2026"); a text that names no real date stays as it is.
export function formatDateText(text: string): string {
  const day = parseDeadline(text)
  if (!day) return text
  return localDateFormat({ month: "short", day: "numeric", year: "numeric" }).format(
    new Date(day.year, day.month - 1, day.day),
  )
}

/// Days until a date text: a "YYYY-MM-DD" date counts local calendar days (1 all the day before, 0 on the day,
/// -1 from the next midnight); any other text goes to the platform's date parser. Unreadable: null.
export function daysUntilDate(text: string, now: Date): number | null {
  const day = parseDeadline(text)
  if (day) return daysBetween(localDay(now), day) || 0
  const at = Date.parse(text)
  if (Number.isNaN(at)) return null
  return Math.ceil((at - now.getTime()) / DAY_MS) || 0 // No minus zero.
}

/// 1 on the day before the deadline, 0 on the day itself, -1 the day after; null without a usable deadline. A
/// deadline written otherwise than "YYYY-MM-DD" (as the venue finder may store a venue page's "March 15, 2027") is
/// read as Venues read it; a "YYYY-MM-DD" that names no real day is none.
export function daysUntilDeadline(manuscript: { deadline?: string | null }, now: Date): number | null {
  const text = manuscript.deadline?.trim()
  if (!text) return null
  if (!CALENDAR_DAY.test(text)) return daysUntilDate(text, now)
  const deadline = parseDeadline(text)
  return deadline ? daysBetween(localDay(now), deadline) : null
}

/// Soonest deadline first; without a deadline last; equal counts keep the given order.
export function sortByDeadline<T extends { deadline?: string | null }>(items: readonly T[], now: Date): T[] {
  const key = (item: T) => daysUntilDeadline(item, now) ?? Number.POSITIVE_INFINITY
  return items
    .map((item, index) => ({ item, index, days: key(item) }))
    .sort((a, b) => (a.days === b.days ? a.index - b.index : a.days < b.days ? -1 : 1))
    .map(({ item }) => item)
}
