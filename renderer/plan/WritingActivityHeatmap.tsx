// The writing-activity grid: the last year by day, or a strip of months, tinted by how much was done.
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react"
import { createPortal } from "react-dom"
import { EmptyState, pageBox } from "../core/kit"
import { localDateFormat } from "../core/kit/deadlines"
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
import { HeatmapHoverCard, type HeatmapHover } from "./HeatmapHoverCard"
import { HeatmapScrollBar } from "./HeatmapScrollBar"
import { labelsInView, spacedColumnLabels } from "./heatmapLabels"
import {
  badgeTail,
  GUTTER,
  heatmapGeometry,
  LABEL_ROW,
  scrolledTo,
  settleScroll,
  todayBadgeX,
  type HeatmapScroll,
} from "./heatmapLayout"
import type { Manuscript } from "./manuscriptRecords"

const WEEKDAY_LABELS = ["", "Mon", "", "Wed", "", "Fri", ""]
const WHEEL_LINE = 16 // px per line, for wheels that count lines

type HeatmapProps = { manuscripts: readonly Manuscript[]; activity: readonly ManuscriptActivityDay[] }

export function WritingActivityHeatmap({ manuscripts, activity }: HeatmapProps) {
  const [periodKey, setPeriodKey] = useState<HeatmapPeriodKey>("daily")
  const period = HEATMAP_PERIODS.find((p) => p.key === periodKey)!
  const daily = period.unit === "day"
  const [width, setWidth] = useState<number | null>(null)
  const [ownWidth, setOwnWidth] = useState(0)
  const [bodyLeft, setBodyLeft] = useState(0)
  const [badgeWidth, setBadgeWidth] = useState(0)
  const [scroll, setScroll] = useState<HeatmapScroll>({ offset: 0, toEnd: true })
  const [hover, setHover] = useState<HeatmapHover | null>(null)
  const root = useRef<HTMLDivElement>(null)
  const area = useRef<HTMLDivElement>(null)
  const body = useRef<HTMLDivElement>(null)
  const badge = useRef<HTMLSpanElement>(null)
  const gridId = useId()

  useLayoutEffect(() => {
    const observer = new ResizeObserver(() => {
      setWidth(area.current ? area.current.clientWidth : null)
      setOwnWidth(root.current?.clientWidth ?? 0)
      setBodyLeft(body.current?.offsetLeft ?? 0)
    })
    if (area.current) observer.observe(area.current)
    if (root.current) observer.observe(root.current)
    return () => observer.disconnect()
  }, [])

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
  const columns = daily ? HEATMAP_WEEKS : period.cells
  // From the body's left to 4 px before the heat map's right edge: the badge may reach into the heat map's padding.
  const room = ownWidth - bodyLeft - 4
  const tail = daily && width !== null ? badgeTail(badgeWidth, room - GUTTER - width) : 0
  const { column, square, contentWidth, maxOffset } = heatmapGeometry(period.unit, columns, width, tail)
  const offset = Math.min(scroll.offset, maxOffset)
  useLayoutEffect(() => setScroll((was) => settleScroll(was, maxOffset)), [maxOffset])
  const scrollTo = (to: number) => setScroll(scrolledTo(to, maxOffset))

  // Sideways wheel movements scroll the grid; the page keeps the vertical ones. Not a React handler: those are
  // passive and cannot keep the page from scrolling too.
  const latestMax = useRef(maxOffset)
  latestMax.current = maxOffset
  useEffect(() => {
    const element = root.current
    if (!element) return
    const onWheel = (event: WheelEvent) => {
      const max = latestMax.current
      if (max === 0 || Math.abs(event.deltaX) <= Math.abs(event.deltaY)) return
      event.preventDefault()
      const by = event.deltaX * (event.deltaMode === WheelEvent.DOM_DELTA_LINE ? WHEEL_LINE : 1)
      setScroll((was) => scrolledTo(Math.min(was.offset, max) + by, max))
    }
    element.addEventListener("wheel", onWheel, { passive: false })
    return () => element.removeEventListener("wheel", onWheel)
  }, [])

  const choosePeriod = (key: HeatmapPeriodKey) => {
    if (key === periodKey) return
    setPeriodKey(key)
    setScroll({ offset: 0, toEnd: key === "daily" }) // The daily range opens on today's end.
  }

  const label = (index: number) => {
    const day = cellDay(index, period, now)
    return localDateFormat({ month: "short" }).format(new Date(day.year, day.month - 1, day.day))
  }
  const columnIndex = (c: number) => (daily ? c * 7 : c)
  const monthStarts = Array.from({ length: columns }, (_, c) => {
    const text = label(columnIndex(c))
    return !daily || c === 0 || text !== label((c - 1) * 7) ? text : ""
  })
  const columnLabels = labelsInView(spacedColumnLabels(monthStarts, column), column, offset).map(
    ({ text, shift }, c) => ({
      c,
      text,
      shift,
      title: cellDateText(columnIndex(c), period, now).replace(" · Today", ""),
    }),
  )

  const cellLines = (index: number) => [
    cellDateText(index, period, now),
    ...summaryLines(cells.summaries.get(index), index > today),
  ]
  const badgeX =
    daily && width !== null
      ? todayBadgeX(Math.floor(today / 7), { column, offset, areaWidth: width }, badgeWidth, room)
      : null
  // The badge's own width decides how much room the grid's end keeps; measured after each drawing, before it shows.
  useLayoutEffect(() => {
    const measured = badge.current?.offsetWidth ?? 0
    if (measured !== badgeWidth) setBadgeWidth(measured)
  })

  return (
    <div ref={root} className={daily ? "heatmap" : "heatmap heatmap--monthly"}>
      <div className="heatmap__top">
        {HEATMAP_PERIODS.map((p) => (
          <button
            key={p.key}
            type="button"
            className={`scope-chip${p.key === periodKey ? " scope-chip--active" : ""}`}
            aria-pressed={p.key === periodKey}
            onClick={() => choosePeriod(p.key)}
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
      <div ref={body} className="heatmap__body">
        {daily && (
          <div className="heatmap__gutter" style={{ width: GUTTER, paddingTop: LABEL_ROW }}>
            {WEEKDAY_LABELS.map((text, i) => (
              <span key={i} style={{ height: column }}>
                {text}
              </span>
            ))}
          </div>
        )}
        <div ref={area} className="heatmap__area" onMouseLeave={() => setHover(null)}>
          <div className="heatmap__content" style={{ width: contentWidth, transform: `translateX(${-offset}px)` }}>
            <div className="heatmap__labels" style={{ height: LABEL_ROW }}>
              {columnLabels.map(({ c, text, shift, title }) => (
                <span
                  key={c}
                  title={title}
                  style={{ width: column, transform: shift ? `translateX(${shift}px)` : undefined }}
                >
                  {text}
                </span>
              ))}
            </div>
            <div
              id={gridId}
              className="heatmap__grid"
              style={
                daily
                  ? {
                      gridTemplateRows: `repeat(7, ${column}px)`,
                      gridAutoFlow: "column",
                      gridAutoColumns: `${column}px`,
                    }
                  : { gridTemplateColumns: `repeat(${columns}, ${column}px)`, gridAutoRows: `${column}px` }
              }
              onMouseMove={(event) => {
                const cell = (event.target as HTMLElement).closest<HTMLElement>("[data-cell]")
                if (!cell) return setHover(null)
                const index = Number(cell.dataset.cell)
                if (hover?.index !== index) setHover({ index, rect: pageBox(cell.getBoundingClientRect()) })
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
          {maxOffset > 0 && width !== null && (
            <HeatmapScrollBar
              offset={offset}
              visible={width}
              content={contentWidth}
              step={column}
              controls={gridId}
              onScroll={scrollTo}
            />
          )}
        </div>
        {daily && width !== null && (
          <span
            ref={badge}
            className="heatmap__today"
            aria-hidden
            // Kept while it has no room, so its width stays measured.
            style={{
              left: badgeX ?? 0,
              top: LABEL_ROW + (today % 7) * column + column / 2,
              visibility: badgeX === null ? "hidden" : undefined,
            }}
          >
            {now.toLocaleDateString(undefined, { month: "short", day: "numeric" })}
          </span>
        )}
      </div>
      {manuscripts.length > 0 && activity.length === 0 && (
        <EmptyState title="Writing and AI activity will fill this grid as you work." />
      )}
      {hover &&
        createPortal(
          <HeatmapHoverCard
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
