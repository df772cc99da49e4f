// A button that opens a month calendar to pick a deadline day.
import { ChevronLeft, ChevronRight } from "lucide-react"
import { useState, type ReactNode } from "react"
import { pageBox, pageViewport, Popover, type Box } from "../core/kit"
import { formatDay, localDay, parseDeadline } from "../core/kit/deadlines"

const MONTHS = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
]
const WEEKDAYS = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"]
const CALENDAR_HEIGHT = 296

type DeadlinePickerProps = {
  deadline?: string | null
  onSet?: (date: string) => void
  onClear?: () => void
  title?: string
  className?: string
  children: ReactNode
}

export function DeadlinePicker({ deadline, onSet, onClear, title, className, children }: DeadlinePickerProps) {
  const [rect, setRect] = useState<Box | null>(null)
  return (
    <>
      <button
        type="button"
        className={className}
        disabled={!onSet}
        title={onSet ? (title ?? "Set a target deadline") : undefined}
        onClick={(event) => {
          event.stopPropagation()
          setRect(pageBox(event.currentTarget.getBoundingClientRect()))
        }}
        onDoubleClick={(event) => event.stopPropagation()}
        onDragStart={(event) => {
          event.preventDefault()
          event.stopPropagation()
        }}
      >
        {children}
      </button>
      {rect && onSet && (
        <DeadlineCalendar
          rect={rect}
          value={deadline ?? null}
          onPick={(date) => {
            onSet(date)
            setRect(null)
          }}
          onClear={
            deadline && onClear
              ? () => {
                  onClear()
                  setRect(null)
                }
              : undefined
          }
          onClose={() => setRect(null)}
        />
      )}
    </>
  )
}

type CalendarProps = {
  rect: Box
  value: string | null
  onPick: (date: string) => void
  onClear?: () => void
  onClose: () => void
}

function DeadlineCalendar({ rect, value, onPick, onClear, onClose }: CalendarProps) {
  const today = localDay(new Date())
  const selected = parseDeadline(value)
  const [shown, setShown] = useState(() => ({ year: (selected ?? today).year, month: (selected ?? today).month }))
  const above = rect.bottom + 4 + CALENDAR_HEIGHT > pageViewport().height
  const move = (by: number) =>
    setShown(({ year, month }) => {
      const date = new Date(year, month - 1 + by, 1)
      return { year: date.getFullYear(), month: date.getMonth() + 1 }
    })
  const firstWeekday = new Date(shown.year, shown.month - 1, 1).getDay()
  const length = new Date(shown.year, shown.month, 0).getDate()
  const cells: (number | null)[] = [...Array(firstWeekday).fill(null), ...Array.from({ length }, (_, i) => i + 1)]
  while (cells.length % 7) cells.push(null)
  const years = yearOptions(today.year, shown.year)
  const same = (day: { year: number; month: number; day: number } | null, d: number) =>
    day !== null && day.year === shown.year && day.month === shown.month && day.day === d

  return (
    <Popover
      onClose={onClose}
      closeOnEscape
      width={232}
      estHeight={CALENDAR_HEIGHT}
      padding="sm"
      role="dialog"
      ariaLabel="Pick a deadline"
      point={above ? { x: rect.left, y: rect.top - 4 } : { x: rect.left, y: rect.bottom + 4 }}
      placement={above ? "above" : "below"}
    >
      <div
        className="deadline-calendar"
        onMouseDown={(event) => event.stopPropagation()}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="deadline-calendar__head">
          <button type="button" aria-label="Previous month" onClick={() => move(-1)}>
            <ChevronLeft size={14} aria-hidden />
          </button>
          <select
            aria-label="Month"
            value={shown.month}
            onChange={(event) => setShown((was) => ({ ...was, month: Number(event.target.value) }))}
          >
            {MONTHS.map((name, i) => (
              <option key={name} value={i + 1}>
                {name}
              </option>
            ))}
          </select>
          <select
            aria-label="Year"
            value={shown.year}
            onChange={(event) => setShown((was) => ({ ...was, year: Number(event.target.value) }))}
          >
            {years.map((year) => (
              <option key={year} value={year}>
                {year}
              </option>
            ))}
          </select>
          <button type="button" aria-label="Next month" onClick={() => move(1)}>
            <ChevronRight size={14} aria-hidden />
          </button>
        </div>
        <div className="deadline-calendar__grid">
          {WEEKDAYS.map((name) => (
            <span key={name} className="deadline-calendar__weekday">
              {name}
            </span>
          ))}
          {cells.map((day, i) =>
            day === null ? (
              <span key={`empty-${i}`} />
            ) : (
              <button
                key={day}
                type="button"
                className={[
                  "deadline-calendar__day",
                  same(today, day) && "deadline-calendar__day--today",
                  same(selected, day) && "deadline-calendar__day--selected",
                ]
                  .filter(Boolean)
                  .join(" ")}
                aria-current={same(today, day) ? "date" : undefined}
                aria-pressed={same(selected, day)}
                onClick={() => onPick(formatDay({ year: shown.year, month: shown.month, day }))}
              >
                {day}
              </button>
            ),
          )}
        </div>
        {onClear && (
          <button type="button" className="deadline-calendar__clear" onClick={onClear}>
            Clear date
          </button>
        )}
      </div>
    </Popover>
  )
}

/// The year selector's choices: from two years back to ten ahead, widened to hold the shown year.
export function yearOptions(currentYear: number, shownYear: number): number[] {
  const from = Math.min(currentYear - 2, shownYear)
  const to = Math.max(currentYear + 10, shownYear)
  return Array.from({ length: to - from + 1 }, (_, i) => from + i)
}
