// The Venues screen's left panel: type and subject-area chips with their counts.
import { Telescope } from "lucide-react"
import { CountBadge, SidePanel, SidePanelSection, ToggleChip } from "../core/kit"
import { fieldChipLabel, TYPE_CHIPS, VISIBLE_FIELD_CHIPS, type FieldFacet } from "./venueFilters"
import type { VenueType } from "./venueRecords"
import type { useVenueFilters } from "./useVenuesSection"

type VenueFiltersPanelProps = {
  open: boolean
  onOpenChange: (open: boolean) => void
  filters: ReturnType<typeof useVenueFilters>
  typeCounts: Record<VenueType, number>
  facets: readonly FieldFacet[]
  /// Shown in place of the field chips when there are none.
  emptyFieldsMessage: string
}

export function VenueFiltersPanel({
  open,
  onOpenChange,
  filters,
  typeCounts,
  facets,
  emptyFieldsMessage,
}: VenueFiltersPanelProps) {
  const visible = filters.fieldsExpanded ? facets : facets.slice(0, VISIBLE_FIELD_CHIPS)
  const hidden = facets.length - VISIBLE_FIELD_CHIPS
  return (
    <SidePanel
      side="left"
      open={open}
      onOpenChange={onOpenChange}
      header={
        <span className="venues-sidebar__title">
          <Telescope size={15} strokeWidth={1.8} aria-hidden /> Venues
          {filters.any && (
            <button type="button" className="venues-sidebar__clear" onClick={filters.clear}>
              Clear
            </button>
          )}
        </span>
      }
    >
      <SidePanelSection title="Type">
        <div className="venues-chips">
          {TYPE_CHIPS.map(({ type, label }) => (
            <ToggleChip key={type} pressed={filters.types.includes(type)} onChange={() => filters.toggleType(type)}>
              {label}
              {typeCounts[type] > 0 && <CountBadge count={typeCounts[type]} />}
            </ToggleChip>
          ))}
        </div>
      </SidePanelSection>
      <SidePanelSection title="Field">
        {facets.length === 0 ? (
          <div className="venues-sidebar__message">{emptyFieldsMessage}</div>
        ) : (
          <div className="venues-chips">
            {visible.map(({ field, count }) => (
              <ToggleChip
                key={field}
                title={field}
                pressed={filters.fields.some((selected) => selected.toLowerCase() === field.toLowerCase())}
                onChange={() => filters.toggleField(field)}
              >
                {fieldChipLabel(field)}
                <CountBadge count={count} />
              </ToggleChip>
            ))}
            {hidden > 0 && (
              <button
                type="button"
                className="venues-chips__more"
                onClick={() => filters.setFieldsExpanded(!filters.fieldsExpanded)}
              >
                {filters.fieldsExpanded ? "Show less" : `+${hidden} more`}
              </button>
            )}
          </div>
        )}
      </SidePanelSection>
    </SidePanel>
  )
}
