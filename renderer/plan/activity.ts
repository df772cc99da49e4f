// Writing activity: per manuscript and local day, the saved versions with their changed lines and the
// assistant turns; and how days fall into the heat map's cells. Pure helpers only.
import {
  daysBetween,
  formatDay,
  localDateFormat,
  localDay,
  parseDeadline,
  type CalendarDay,
} from "../core/kit/deadlines"

export type FileLines = { path: string; added: number; removed: number }

export type ManuscriptActivityDay = {
  manuscriptId: string
  date: string // local calendar day, "YYYY-MM-DD"
  intensity: number
  versionCount: number
  filesChanged: number
  linesAdded: number
  linesRemoved: number
  files: FileLines[]
  aiTurns: number
}

export type ActivityCellSummary = Omit<ManuscriptActivityDay, "manuscriptId" | "date" | "intensity">

export type HeatmapPeriodKey = "daily" | "monthly"
export type HeatmapPeriod = {
  key: HeatmapPeriodKey
  label: string
  unit: "day" | "month"
  cells: number
  today: (now: Date) => number
}

export const HEATMAP_WEEKS = 53
export const HEATMAP_PERIODS: readonly HeatmapPeriod[] = [
  { key: "daily", label: "Daily", unit: "day", cells: HEATMAP_WEEKS * 7, today: (now) => 350 + now.getDay() },
  { key: "monthly", label: "Monthly", unit: "month", cells: 18, today: () => 3 },
]

export function activityIntensity(n: number): number {
  if (n <= 0) return 0
  if (n === 1) return 1
  if (n <= 3) return 2
  if (n <= 6) return 3
  return 4
}

/// The local calendar day a moment falls on; versions and assistant turns are keyed by it, as the grid is.
export const localDateKey = (time: Date) => formatDay(localDay(time))

export const emptySummary = (): ActivityCellSummary => ({
  versionCount: 0,
  filesChanged: 0,
  linesAdded: 0,
  linesRemoved: 0,
  files: [],
  aiTurns: 0,
})

export const isEmptySummary = (summary: ActivityCellSummary | undefined) =>
  !summary || (summary.versionCount === 0 && summary.aiTurns === 0 && summary.filesChanged === 0)

const sortFiles = (files: FileLines[]) =>
  files.sort((a, b) => b.added + b.removed - (a.added + a.removed) || a.path.localeCompare(b.path))

/// Adds `from` into `into`, merging files by path.
function addSummary(into: ActivityCellSummary, from: ActivityCellSummary) {
  into.versionCount += from.versionCount
  into.aiTurns += from.aiTurns
  into.linesAdded += from.linesAdded
  into.linesRemoved += from.linesRemoved
  for (const file of from.files) {
    const kept = into.files.find((f) => f.path === file.path)
    if (kept) {
      kept.added += file.added
      kept.removed += file.removed
    } else into.files.push({ ...file })
  }
  sortFiles(into.files)
  into.filesChanged = into.files.length
}

/// `first`: the history's first version, the project as it was found rather than anything written.
export type VersionActivity = { date: string; files: FileLines[] | null; first?: boolean }

// Figures, PostScript, PDFs, images, archives, data dumps and fonts: a change to them is a file changed, but their
// lines were drawn or generated, not written.
const NOT_WRITTEN = new Set(
  (
    "eps ps epsi epsf pdf png jpg jpeg gif bmp tif tiff svg svgz webp ico psd ai xcf emf wmf pgf " +
    "zip gz tgz bz2 xz 7z tar rar dvi xdv synctex npy npz mat h5 hdf5 pkl parquet sqlite db " +
    "ttf otf pfb afm woff woff2 docx xlsx pptx odt ods odp mp4 mov avi mp3 wav"
  ).split(" "),
)

/// Whether the lines of a file count as writing: text sources do; figures and binaries never.
export function countsAsWriting(path: string): boolean {
  const name = path.slice(path.lastIndexOf("/") + 1).toLowerCase()
  const dot = name.lastIndexOf(".")
  return dot <= 0 || !NOT_WRITTEN.has(name.slice(dot + 1))
}

const writtenLines = (file: FileLines): FileLines =>
  countsAsWriting(file.path) ? file : { path: file.path, added: 0, removed: 0 }

/// One manuscript's days from its versions (`date` an ISO time) and its assistant turns per local day.
export function manuscriptActivityDays(
  manuscriptId: string,
  versions: readonly VersionActivity[],
  aiTurns: ReadonlyMap<string, number>,
): ManuscriptActivityDay[] {
  const days = new Map<string, ActivityCellSummary>()
  const dayOf = (key: string) => {
    let day = days.get(key)
    if (!day) days.set(key, (day = emptySummary()))
    return day
  }
  for (const version of versions) {
    const time = new Date(version.date)
    if (version.first || Number.isNaN(time.getTime())) continue
    const files = (version.files ?? []).map(writtenLines)
    addSummary(dayOf(localDateKey(time)), {
      versionCount: 1,
      aiTurns: 0,
      linesAdded: files.reduce((sum, f) => sum + f.added, 0),
      linesRemoved: files.reduce((sum, f) => sum + f.removed, 0),
      files,
      filesChanged: files.length,
    })
  }
  for (const [key, turns] of aiTurns) dayOf(key).aiTurns += turns
  return [...days].map(([date, day]) => ({
    manuscriptId,
    date,
    intensity: activityIntensity(day.versionCount + day.aiTurns),
    ...day,
  }))
}

/// The cell a local day key falls into, or null outside the range.
export function activityCellIndex(dateKey: string, period: HeatmapPeriod, now: Date): number | null {
  const day = parseDeadline(dateKey)
  if (!day) return null
  const today = localDay(now)
  const T = period.today(now)
  const index =
    period.unit === "day" ? T + daysBetween(today, day) : T + (day.year - today.year) * 12 + (day.month - today.month)
  return index >= 0 && index < period.cells ? index : null
}

/// The calendar day (the first of the month for a month cell) a cell stands for.
export function cellDay(index: number, period: HeatmapPeriod, now: Date): CalendarDay {
  const offset = index - period.today(now)
  // Built from the calendar fields, not by adding milliseconds, so daylight saving and month lengths never shift it.
  const date =
    period.unit === "day"
      ? new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset)
      : new Date(now.getFullYear(), now.getMonth() + offset, 1)
  return localDay(date)
}

export type CellValues = { intensity: number[]; summaries: Map<number, ActivityCellSummary> }

/// Per cell: the strongest day's intensity (not a sum) and the summed summary.
export function summarizeActivityCells(
  activity: readonly ManuscriptActivityDay[],
  period: HeatmapPeriod,
  now: Date,
): CellValues {
  const intensity = new Array<number>(period.cells).fill(0)
  const summaries = new Map<number, ActivityCellSummary>()
  for (const day of activity) {
    const index = activityCellIndex(day.date, period, now)
    if (index === null) continue
    intensity[index] = Math.max(intensity[index], day.intensity)
    let summary = summaries.get(index)
    if (!summary) summaries.set(index, (summary = emptySummary()))
    addSummary(summary, day)
  }
  return { intensity, summaries }
}

export function heatmapCellColor(intensity: number, future: boolean): string {
  if (future) return "color-mix(in srgb, var(--surface-tertiary) 30%, transparent)"
  if (intensity <= 0) return "var(--surface-tertiary)"
  return `color-mix(in srgb, var(--accent) ${Math.min(20 + 22 * intensity, 96)}%, white)`
}

const plural = (n: number, noun: string) => `${n} ${noun}${n === 1 ? "" : "s"}`

export function cellDateText(index: number, period: HeatmapPeriod, now: Date): string {
  const { year, month, day } = cellDay(index, period, now)
  const date = new Date(year, month - 1, day)
  const text = localDateFormat(
    period.unit === "day" ? { month: "short", day: "numeric", year: "numeric" } : { month: "long", year: "numeric" },
  ).format(date)
  return index === period.today(now) ? `${text} · Today` : text
}

/// A cell's tooltip lines after its date line.
export function summaryLines(summary: ActivityCellSummary | undefined, future: boolean): string[] {
  if (future) return ["Upcoming"]
  if (!summary || isEmptySummary(summary)) return ["No recorded activity"]
  const lines: string[] = []
  if (summary.versionCount > 0) lines.push(plural(summary.versionCount, "saved version"))
  if (summary.filesChanged > 0)
    lines.push(`${plural(summary.filesChanged, "file")} changed · +${summary.linesAdded} / -${summary.linesRemoved}`)
  if (summary.aiTurns > 0) lines.push(plural(summary.aiTurns, "AI turn"))
  for (const file of summary.files.slice(0, 3)) lines.push(`${file.path} (+${file.added} / -${file.removed})`)
  const more = summary.files.length - 3
  if (more > 0) lines.push(`+ ${plural(more, "more file")}`)
  return lines
}

/// The one-line form of a hover card row.
export function compactSummary(summary: ActivityCellSummary): string {
  const parts: string[] = []
  if (summary.versionCount > 0) parts.push(plural(summary.versionCount, "version"))
  if (summary.filesChanged > 0) parts.push(`+${summary.linesAdded}/-${summary.linesRemoved}`)
  if (summary.aiTurns > 0) parts.push(`${summary.aiTurns} AI`)
  return parts.length ? parts.join(" · ") : "activity"
}
