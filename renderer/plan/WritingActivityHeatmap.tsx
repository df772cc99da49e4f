// The writing-activity grid: the last year by day, or a strip of months, tinted by how much was done.
import { useLayoutEffect, useMemo, useRef, useState } from "react"
import { createPortal } from "react-dom"
import { EmptyState } from "../core/kit"
import {
  cellDateText,
  cellDay,
  compactSummary,
  HEATMAP_PERIODS,
  HEATMAP_WEEKS,
  heatmapCellColor,
  isEmptySummary,
  summarizeActivityCells,
  summaryLines,
  type HeatmapPeriodKey,
  type ManuscriptActivityDay,
} from "./activity"
import { spacedColumnLabels } from "./heatmapLabels"
import type { Manuscript } from "./manuscriptRecords"

const GUTTER = 28
const WEEKDAY_LABELS = ["", "Mon", "", "Wed", "", "Fri", ""]
const MONTH_CELL = 30
const CARD_HALF = 132
const CARD_ROWS = 6

/// Daily column width for a measured area: between 4 and 18 px, 18 before the area is measured.
export const dailyColumnWidth = (width: number | null) =>
  width === null ? 18 : Math.min(18, Math.max(4, Math.floor(width / HEATMAP_WEEKS)))

type HeatmapProps = { manuscripts: readonly Manuscript[]; activity: readonly ManuscriptActivityDay[] }
type Hover = { index: number; rect: DOMRect }

export function WritingActivityHeatmap({ manuscripts, activity }: HeatmapProps) {
  const [periodKey, setPeriodKey] = useState<HeatmapPeriodKey>("daily")
  const period = HEATMAP_PERIODS.find((p) => p.key === periodKey)!
  const [width, setWidth] = useState<number | null>(null)
  const [ownWidth, setOwnWidth] = useState(0)
  const [hover, setHover] = useState<Hover | null>(null)
  const root = useRef<HTMLDivElement>(null)
  const area = useRef<HTMLDivElement>(null)

  useLayoutEffect(() => {
    const observer = new ResizeObserver(() => {
      setWidth(area.current ? area.current.clientWidth - (periodKey === "daily" ? GUTTER : 0) : null)
      setOwnWidth(root.current?.clientWidth ?? 0)
    })
    if (area.current) observer.observe(area.current)
    if (root.current) observer.observe(root.current)
    return () => observer.disconnect()
  }, [periodKey])

  const { now, cells, perManuscript } = useMemo(() => {
    const now = new Date()
    const perManuscript = new Map(
      manuscripts.map((m) => [
        m.id,
        summarizeActivityCells(
          activity.filter((day) => day.manuscriptId === m.id),
          period,
          now,
        ),
      ]),
    )
    return { now, cells: summarizeActivityCells(activity, period, now), perManuscript }
  }, [activity, manuscripts, period, width])

  const today = period.today(now)
  const column = period.unit === "day" ? dailyColumnWidth(width) : MONTH_CELL
  const square = period.unit === "day" ? Math.max(6, column - 3) : 18
  const columns = period.unit === "day" ? HEATMAP_WEEKS : period.cells

  // Today's side is the one worth seeing first.
  useLayoutEffect(() => {
    if (period.unit === "day" && area.current) area.current.scrollLeft = area.current.scrollWidth
  }, [period, width])

  const label = (index: number) => {
    const day = cellDay(index, period, now)
    return new Date(day.year, day.month - 1, day.day).toLocaleDateString(undefined, { month: "short" })
  }
  const columnIndex = (c: number) => (period.unit === "day" ? c * 7 : c)
  const monthStarts = Array.from({ length: columns }, (_, c) => {
    const text = label(columnIndex(c))
    return period.unit === "month" || c === 0 || text !== label((c - 1) * 7) ? text : ""
  })
  const columnLabels = spacedColumnLabels(monthStarts, column).map((text, c) => ({
    c,
    text,
    title: cellDateText(columnIndex(c), period, now).replace(" · Today", ""),
  }))

  const cellLines = (index: number) => [
    cellDateText(index, period, now),
    ...summaryLines(cells.summaries.get(index), index > today),
  ]

  return (
    <div ref={root} className="heatmap" style={period.unit === "month" ? { maxWidth: 18 * MONTH_CELL } : undefined}>
      <div className="heatmap__top">
        {HEATMAP_PERIODS.map((p) => (
          <button
            key={p.key}
            type="button"
            className={`scope-chip${p.key === periodKey ? " scope-chip--active" : ""}`}
            aria-pressed={p.key === periodKey}
            onClick={() => setPeriodKey(p.key)}
          >
            {p.label}
          </button>
        ))}
        {ownWidth >= 500 && (
          <span className="heatmap__legend" aria-hidden>
            less
            {[0, 1, 2, 3, 4].map((n) => (
              <span key={n} className="heatmap__swatch" style={{ background: heatmapCellColor(n, false) }} />
            ))}
            more
          </span>
        )}
      </div>
      <div className="heatmap__body">
        {period.unit === "day" && (
          <div className="heatmap__gutter" style={{ width: GUTTER, paddingTop: 16 }}>
            {WEEKDAY_LABELS.map((text, i) => (
              <span key={i} style={{ height: column }}>
                {text}
              </span>
            ))}
          </div>
        )}
        <div ref={area} className="heatmap__area" onMouseLeave={() => setHover(null)}>
          <div className="heatmap__labels" style={{ width: columns * column }}>
            {columnLabels.map(({ c, text, title }) => (
              <span key={c} title={title} style={{ width: column }}>
                {text}
              </span>
            ))}
          </div>
          <div
            className="heatmap__grid"
            style={
              period.unit === "day"
                ? { gridTemplateRows: `repeat(7, ${column}px)`, gridAutoFlow: "column", gridAutoColumns: `${column}px` }
                : { gridTemplateColumns: `repeat(${columns}, ${column}px)`, gridAutoRows: `${column}px` }
            }
            onMouseMove={(event) => {
              const cell = (event.target as HTMLElement).closest<HTMLElement>("[data-cell]")
              if (!cell) return setHover(null)
              const index = Number(cell.dataset.cell)
              if (hover?.index !== index) setHover({ index, rect: cell.getBoundingClientRect() })
            }}
          >
            {Array.from({ length: period.cells }, (_, index) => (
              <span key={index} className="heatmap__cell" data-cell={index}>
                <span
                  role="img"
                  aria-label={cellLines(index).join(". ")}
                  className={`heatmap__square${index === today ? " heatmap__square--today" : ""}`}
                  style={{
                    width: square,
                    height: square,
                    background: heatmapCellColor(cells.intensity[index], index > today),
                  }}
                />
              </span>
            ))}
          </div>
        </div>
      </div>
      {manuscripts.length > 0 && activity.length === 0 && (
        <EmptyState title="Writing and AI activity will fill this grid as you work." />
      )}
      {hover &&
        createPortal(
          <HoverCard
            hover={hover}
            date={cellDateText(hover.index, period, now)}
            future={hover.index > today}
            rows={manuscripts
              .map((m) => ({ m, summary: perManuscript.get(m.id)?.summaries.get(hover.index) }))
              .filter(({ summary }) => !isEmptySummary(summary))
              .map(({ m, summary }) => ({ id: m.id, title: m.title || "Untitled", text: compactSummary(summary!) }))}
          />,
          document.body,
        )}
    </div>
  )
}

type HoverCardProps = {
  hover: Hover
  date: string
  future: boolean
  rows: { id: string; title: string; text: string }[]
}

function HoverCard({ hover, date, future, rows }: HoverCardProps) {
  const centre = Math.min(Math.max(hover.rect.left + hover.rect.width / 2, CARD_HALF), window.innerWidth - CARD_HALF)
  const below = hover.rect.top <= CARD_HALF
  const more = rows.length - CARD_ROWS
  return (
    <div
      className="heatmap-card"
      role="tooltip"
      style={{
        left: centre,
        top: below ? hover.rect.bottom + 6 : hover.rect.top - 6,
        transform: `translateX(-50%)${below ? "" : " translateY(-100%)"}`,
      }}
    >
      <div className="heatmap-card__date">{date}</div>
      {future ? (
        <div>Upcoming</div>
      ) : rows.length === 0 ? (
        <div>No recorded activity</div>
      ) : (
        <>
          {rows.slice(0, CARD_ROWS).map((row) => (
            <div key={row.id} className="heatmap-card__row">
              <span className="heatmap-card__title">{row.title}</span>
              <span className="heatmap-card__text">{row.text}</span>
            </div>
          ))}
          {more > 0 && <div className="heatmap-card__more">{`+ ${more} more project${more === 1 ? "" : "s"}`}</div>}
        </>
      )}
    </div>
  )
}
