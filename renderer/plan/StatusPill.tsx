// A manuscript's status as a pill, and the menu that changes it.
import { Check, ChevronDown } from "lucide-react"
import { useLayoutEffect, useState, type MouseEvent, type RefObject } from "react"
import { pageBox, pageViewport, Popover, type Box } from "../core/kit"
import { useStatusCategories, type CategoryStore } from "./categoryStore"
import { statusColorIn, statusLabelIn, type StatusCategory } from "./statusCategories"

type StatusPillProps = {
  status: string
  onChange?: (status: string) => void
  /** Another screen's categories (reviews), with its own tooltip and accessible name for the label. */
  store?: CategoryStore
  describe?: { title: (label: string) => string; name: (label: string) => string }
}

const MANUSCRIPT_PILL = {
  title: (label: string) => `${label} — change status`,
  name: (label: string) => `Status: ${label}`,
}

export function StatusPill({ status, onChange, store, describe = MANUSCRIPT_PILL }: StatusPillProps) {
  const { categories } = useStatusCategories(store)
  const [rect, setRect] = useState<Box | null>(null)
  const label = statusLabelIn(status, categories)
  const open = (event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation()
    setRect(pageBox(event.currentTarget.getBoundingClientRect()))
  }
  return (
    <>
      <button
        type="button"
        className="status-pill"
        disabled={!onChange}
        title={onChange ? describe.title(label) : label}
        aria-label={describe.name(label)}
        onClick={open}
        onDoubleClick={(event) => event.stopPropagation()}
      >
        <span className="status-pill__dot" style={{ background: statusColorIn(status, categories) }} />
        <span className="status-pill__label">{label}</span>
        {onChange && <ChevronDown size={12} aria-hidden />}
      </button>
      {rect && onChange && (
        <StatusMenu
          rect={rect}
          current={status}
          categories={categories}
          onPick={(id) => id !== status && onChange(id)}
          onClose={() => setRect(null)}
        />
      )}
    </>
  )
}

type StatusMenuProps = {
  rect: Box
  current: string
  categories: readonly StatusCategory[]
  onPick: (id: string) => void
  onClose: () => void
}

export function StatusMenu({ rect, current, categories, onPick, onClose }: StatusMenuProps) {
  const height = 8 + 30 * categories.length
  const above = rect.bottom + 4 + height > pageViewport().height
  return (
    <Popover
      onClose={onClose}
      closeOnEscape
      role="menu"
      ariaLabel="Status"
      width={168}
      estHeight={height}
      padding="xs"
      point={above ? { x: rect.left, y: rect.top - 4 } : { x: rect.left, y: rect.bottom + 4 }}
      placement={above ? "above" : "below"}
    >
      <div onMouseDown={(event) => event.stopPropagation()} onClick={(event) => event.stopPropagation()}>
        {categories.map((category) => (
          <button
            key={category.id}
            type="button"
            role="menuitemradio"
            aria-checked={category.id === current}
            className={`status-menu__item${category.id === current ? " status-menu__item--current" : ""}`}
            onClick={() => {
              onPick(category.id)
              onClose()
            }}
          >
            <span className="status-pill__dot" style={{ background: statusColorIn(category.id, categories) }} />
            <span className="status-menu__label">{category.label}</span>
            {category.id === current && <Check size={13} aria-hidden />}
          </button>
        ))}
      </div>
    </Popover>
  )
}

/// Hands a table the width its longest status pill needs whole, as `--status-need` on `table`: its status column
/// takes it, within the bounds its style sets. A pill's label is cut to the column, so its whole width is its text's
/// plus the pill's dot, chevron and padding. Measured again when `rows` change, when the table resizes (a status
/// column shown again) and when the interface zoom changes.
export function useStatusColumnWidth(table: RefObject<HTMLElement | null>, rows: unknown) {
  useLayoutEffect(() => {
    const element = table.current
    if (!element) return
    const measure = () => {
      let need = 0
      const text = document.createRange()
      // In fractions of a pixel: a label a fraction short shows its ellipsis.
      const width = (box: Element | Range) => pageBox(box.getBoundingClientRect()).width
      for (const pill of element.querySelectorAll<HTMLElement>(".status-pill")) {
        const label = pill.querySelector<HTMLElement>(".status-pill__label")
        if (!label || pill.offsetWidth === 0) continue
        text.selectNodeContents(label)
        need = Math.max(need, width(pill) - width(label) + width(text))
      }
      if (need > 0) element.style.setProperty("--status-need", `${Math.ceil(need)}px`)
    }
    measure()
    if (typeof ResizeObserver === "undefined") return
    const resized = new ResizeObserver(measure)
    resized.observe(element)
    // The interface zoom draws text a little wider or narrower (hinting), the column staying as it is.
    const zoomed = new MutationObserver(measure)
    zoomed.observe(document.documentElement, { attributes: true, attributeFilter: ["style"] })
    return () => {
      resized.disconnect()
      zoomed.disconnect()
    }
  }, [table, rows])
}
