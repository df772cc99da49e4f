import { useEffect, useRef, useState } from "react"
import { createPortal } from "react-dom"
import { Tooltip } from "../../core/kit/Tooltip"
import { pageBox, pageViewport } from "../../core/kit/pageSpace"
import type { CitationTarget } from "./citations"

const SHOW_DELAY_MS = 150
const HIDE_DELAY_MS = 120
const CARD_WIDTH = 320
const CARD_GAP = 6
const WINDOW_MARGIN = 8

const pageSuffix = (page: number | undefined, separator: string) => (page !== undefined ? `${separator}${page}` : "")

export function UnverifiedCitation() {
  return (
    <Tooltip label="Unverified citation - not backed by the retrieved evidence">
      <span className="answer-chip answer-chip--unverified">[?]</span>
    </Tooltip>
  )
}

/// The chip of one citation marker: with a passage to open, a button whose hover card previews it.
export function CitationChip({ number, target }: { number: number; target: CitationTarget }) {
  const label = `[${number}]`
  if (!target.onClick || !target.snippet) {
    return (
      <Tooltip label={target.label + pageSuffix(target.page, " p.")}>
        <span className="answer-chip">{label}</span>
      </Tooltip>
    )
  }
  return <PassageChip label={label} target={target} open={target.onClick} />
}

type Place = { left: number; bottom: number }

function PassageChip({ label, target, open }: { label: string; target: CitationTarget; open: () => void }) {
  const chip = useRef<HTMLButtonElement>(null)
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined)
  const [place, setPlace] = useState<Place | null>(null)
  useEffect(() => () => clearTimeout(timer.current), [])
  useEffect(() => {
    if (!place) return
    const onEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") hideNow()
    }
    document.addEventListener("keydown", onEscape)
    return () => document.removeEventListener("keydown", onEscape)
  }, [place])

  const show = () => {
    clearTimeout(timer.current)
    timer.current = setTimeout(() => {
      if (!chip.current) return
      const box = pageBox(chip.current.getBoundingClientRect())
      const view = pageViewport()
      const left = Math.max(
        WINDOW_MARGIN,
        Math.min(box.left + box.width / 2 - CARD_WIDTH / 2, view.width - CARD_WIDTH - WINDOW_MARGIN),
      )
      setPlace({ left, bottom: view.height - box.top + CARD_GAP })
    }, SHOW_DELAY_MS)
  }
  const hideSoon = () => {
    clearTimeout(timer.current)
    timer.current = setTimeout(() => setPlace(null), HIDE_DELAY_MS)
  }
  const hideNow = () => {
    clearTimeout(timer.current)
    setPlace(null)
  }

  return (
    <>
      <button
        ref={chip}
        type="button"
        className="answer-chip answer-chip--button"
        aria-label={`Citation ${label.slice(1, -1)}: ${target.sourceLabel}${pageSuffix(target.page, ", p. ")}`}
        onPointerEnter={show}
        onPointerLeave={hideSoon}
        onFocus={show}
        onBlur={hideSoon}
        onClick={() => {
          hideNow()
          open()
        }}
      >
        {label}
      </button>
      {place &&
        createPortal(
          <div
            className="answer-card"
            role="tooltip"
            style={{ left: place.left, bottom: place.bottom, width: CARD_WIDTH }}
            onPointerEnter={() => clearTimeout(timer.current)}
            onPointerLeave={hideSoon}
          >
            <p className="answer-card__snippet">{target.snippet}</p>
            <div className="answer-card__source">
              {target.sourceLabel}
              {pageSuffix(target.page, " · p.")}
            </div>
            <button
              type="button"
              className="answer-card__open"
              onFocus={() => clearTimeout(timer.current)}
              onBlur={hideSoon}
              onClick={() => {
                hideNow()
                open()
              }}
            >
              Open in reader →
            </button>
          </div>,
          document.body,
        )}
    </>
  )
}
