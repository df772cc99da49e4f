// The card over the heat map for the cell under the pointer: its date, then what each shown manuscript did there.
import { pageViewport } from "../core/kit"
import type { Box } from "../core/kit/geometry"

const CARD_HALF = 132
const CARD_ROWS = 6

/// `rect`: the cell's box in page pixels.
export type HeatmapHover = { index: number; rect: Box }

type HoverCardProps = {
  hover: HeatmapHover
  date: string
  future: boolean
  rows: { id: string; title: string; text: string }[]
}

export function HeatmapHoverCard({ hover, date, future, rows }: HoverCardProps) {
  const centre = Math.min(Math.max(hover.rect.left + hover.rect.width / 2, CARD_HALF), pageViewport().width - CARD_HALF)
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
