import { useRef, useState } from "react"
import { ChevronDown, Quote } from "lucide-react"
import { Button, LoadingDots, Popover } from "../../core/kit"
import type { EngineManuscript } from "../../plan/manuscriptRecords"
import { useManuscriptChoices } from "../useManuscriptChoices"
import { menuPlace } from "./menuPlacement"

const WIDTH = 260

/// Chooses a manuscript to cite the paper into.
export function CiteButton({ onCite }: { onCite: (manuscript: EngineManuscript) => void }) {
  const [open, setOpen] = useState(false)
  const anchor = useRef<HTMLSpanElement>(null)
  const list = useManuscriptChoices(open)
  const box = open ? anchor.current?.getBoundingClientRect() : undefined
  const place = box ? menuPlace(box, WIDTH, (list?.length ?? 3) * 32 + 48) : null
  return (
    <span ref={anchor} className="paper-detail__cite">
      <Button
        variant="secondary"
        size="sm"
        title="Add this reference to a manuscript’s bibliography (references.bib)"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <Quote size={13} strokeWidth={2} aria-hidden /> Cite <ChevronDown size={12} strokeWidth={2} aria-hidden />
      </Button>
      {open && place && (
        <Popover
          onClose={() => setOpen(false)}
          insideRef={anchor}
          closeOnEscape
          point={place.point}
          placement={place.placement}
          width={WIDTH}
          estHeight={place.height}
          padding="xs"
          role="menu"
          ariaLabel="Add to manuscript bibliography"
        >
          <div className="paper-detail__menu" style={{ maxHeight: place.maxHeight }}>
            <div className="library-menu__note">Add to manuscript bibliography</div>
            {list === null && (
              <div className="library-menu__note">
                Loading manuscripts
                <LoadingDots />
              </div>
            )}
            {list?.length === 0 && <div className="library-menu__note">No manuscripts yet — create one in Plan.</div>}
            {list?.map((manuscript) => (
              <button
                key={manuscript.manuscript_id}
                type="button"
                role="menuitem"
                className="kit-menu-item"
                onClick={() => {
                  setOpen(false)
                  onCite(manuscript)
                }}
              >
                <span className="kit-menu-item__label">{manuscript.title}</span>
                {!manuscript.root && (
                  <span
                    className="paper-detail__tag"
                    title="No project folder yet — the reference is linked; the .bib needs a folder"
                  >
                    no folder
                  </span>
                )}
              </button>
            ))}
          </div>
        </Popover>
      )}
    </span>
  )
}
