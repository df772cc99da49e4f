import { useRef, useState } from "react"
import { Check, Plus, X } from "lucide-react"
import { Popover } from "../../core/kit"
import { NewCollectionRow } from "../NewCollectionRow"
import { DetailSection } from "./DetailSection"
import { menuPlace } from "./menuPlacement"

type CollectionsSectionProps = {
  collections: readonly string[]
  /** The paper's memberships, restricted to collections that exist. */
  memberOf: readonly string[]
  onToggle: (name: string) => void
  onCreate: (name: string) => void
}

const WIDTH = 230

export function CollectionsSection({ collections, memberOf, onToggle, onCreate }: CollectionsSectionProps) {
  const [open, setOpen] = useState(false)
  const anchor = useRef<HTMLSpanElement>(null)
  const box = open ? anchor.current?.getBoundingClientRect() : undefined
  const place = box ? menuPlace(box, WIDTH, Math.max(1, collections.length) * 30 + 44, true) : null
  const action = (
    <span ref={anchor} className="paper-detail__anchor">
      <button
        type="button"
        className="paper-detail__section-action"
        aria-label="Add to a collection"
        title="Add to a collection"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <Plus size={13} strokeWidth={1.8} aria-hidden />
      </button>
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
          ariaLabel="Add to a collection"
        >
          <div className="paper-detail__menu" style={{ maxHeight: place.maxHeight }}>
            {collections.length === 0 && <div className="library-menu__note">No collections yet</div>}
            {collections.map((name) => (
              <button
                key={name}
                type="button"
                role="menuitemcheckbox"
                aria-checked={memberOf.includes(name)}
                className="kit-menu-item"
                onClick={() => onToggle(name)}
              >
                <span className="paper-detail__swatch" aria-hidden />
                <span className="kit-menu-item__label">{name}</span>
                {memberOf.includes(name) && <Check size={13} strokeWidth={2} aria-hidden />}
              </button>
            ))}
            <NewCollectionRow onCreate={onCreate} />
          </div>
        </Popover>
      )}
    </span>
  )
  return (
    <DetailSection title="Collections" count={memberOf.length} action={action}>
      {memberOf.length === 0 ? (
        <div className="paper-detail__hint">Not in any collection yet.</div>
      ) : (
        <div className="paper-detail__chips">
          {memberOf.map((name) => (
            <span key={name} className="paper-detail__chip">
              {name}
              <button type="button" aria-label={"Remove from " + name} onClick={() => onToggle(name)}>
                <X size={11} strokeWidth={2} aria-hidden />
              </button>
            </span>
          ))}
        </div>
      )}
    </DetailSection>
  )
}
