// Filtering the Venues screen's list by type and subject area, and the counts its chips show.
import { VENUE_TYPES, type Venue, type VenueType } from "./venueRecords"

/// Short chip labels for long subject areas; the full name stays in the chip's tooltip.
export const SUBJECT_AREA_LABELS: Record<string, string> = {
  "Agricultural and Biological Sciences": "Biology & Agriculture",
  "Arts and Humanities": "Arts & Humanities",
  "Biochemistry, Genetics and Molecular Biology": "Biochem & Genetics",
  "Business, Management and Accounting": "Business & Mgmt",
  "Chemical Engineering": "Chemical Eng.",
  "Earth and Planetary Sciences": "Earth & Planetary",
  "Economics, Econometrics and Finance": "Econ & Finance",
  "Environmental Science": "Environmental Sci.",
  "Immunology and Microbiology": "Immuno. & Microbio.",
  "Pharmacology, Toxicology and Pharmaceutics": "Pharmacology",
  "Physics and Astronomy": "Physics & Astronomy",
}

/// The preferred order of field chips; its length is also how many chips show before "more".
export const FIELD_ORDER = [
  "Computer Science",
  "Medicine",
  "Agricultural and Biological Sciences",
  "Engineering",
  "Materials Science",
  "Physics and Astronomy",
  "Chemistry",
  "Mathematics",
  "Neuroscience",
  "Psychology",
  "Social Sciences",
  "Earth and Planetary Sciences",
]
export const VISIBLE_FIELD_CHIPS = FIELD_ORDER.length

export const TYPE_CHIPS: readonly { type: VenueType; label: string }[] = [
  { type: "Journal", label: "Journals" },
  { type: "Conference", label: "Conferences" },
  { type: "Special issue", label: "Special issues" },
]

export const fieldChipLabel = (field: string) => SUBJECT_AREA_LABELS[field] ?? field

type Filterable = Pick<Venue, "name" | "field" | "fields" | "type" | "issns">

export function matchesSearch(venue: Filterable, query: string): boolean {
  const needle = query.trim().toLowerCase()
  if (!needle) return true
  return [venue.name, venue.field, venue.type, ...venue.issns].some((text) => text.toLowerCase().includes(needle))
}

export function fieldLabels(venue: Pick<Venue, "field" | "fields">): string[] {
  if (venue.fields.length > 0) return venue.fields
  return venue.field
    .split("·")
    .map((part) => part.trim())
    .filter(Boolean)
}

export const matchesTypes = (venue: Pick<Venue, "type">, selected: readonly string[]) =>
  selected.length === 0 || selected.includes(venue.type)

export function matchesFields(venue: Pick<Venue, "field" | "fields">, selected: readonly string[]): boolean {
  if (selected.length === 0) return true
  const wanted = new Set(selected.map((field) => field.toLowerCase()))
  return fieldLabels(venue).some((label) => wanted.has(label.toLowerCase()))
}

export function venueTypeCounts(venues: readonly Pick<Venue, "type">[]): Record<VenueType, number> {
  const counts = Object.fromEntries(VENUE_TYPES.map((type) => [type, 0])) as Record<VenueType, number>
  for (const venue of venues) counts[venue.type] += 1
  return counts
}

export type FieldFacet = { field: string; count: number }

/// One facet per field (case-insensitive, first spelling kept), counted once per venue; `FIELD_ORDER` first.
export function venueFieldFacets(venues: readonly Pick<Venue, "field" | "fields">[]): FieldFacet[] {
  const facets = new Map<string, FieldFacet>()
  for (const venue of venues) {
    const seen = new Set<string>()
    for (const raw of fieldLabels(venue)) {
      const label = raw.trim()
      const key = label.toLowerCase()
      if (!label || seen.has(key)) continue
      seen.add(key)
      const facet = facets.get(key)
      if (facet) facet.count += 1
      else facets.set(key, { field: label, count: 1 })
    }
  }
  const rank = (facet: FieldFacet) => {
    const at = FIELD_ORDER.indexOf(facet.field)
    return at === -1 ? FIELD_ORDER.length : at
  }
  // The sort is stable, so fields outside the order keep their first-seen order.
  return [...facets.values()].sort((a, b) => rank(a) - rank(b))
}

export type VenueFilterSelection = { types: readonly string[]; fields: readonly string[] }

export type FilteredVenues<V> = {
  shown: V[]
  typeCounts: Record<VenueType, number>
  facets: FieldFacet[]
}

export function filterVenues<V extends Venue>(
  source: readonly V[],
  selection: VenueFilterSelection,
): FilteredVenues<V> {
  return {
    shown: source.filter((venue) => matchesTypes(venue, selection.types) && matchesFields(venue, selection.fields)),
    typeCounts: venueTypeCounts(source.filter((venue) => matchesFields(venue, selection.fields))),
    facets: venueFieldFacets(source.filter((venue) => matchesTypes(venue, selection.types))),
  }
}

const counted = (count: number, word: string) => `${count} ${word}${count > 1 ? "s" : ""}`

/// "3 results · 1 type · 2 fields"
export function venueSummary(shown: number, mode: "local" | "discover", selection: VenueFilterSelection): string {
  const parts = [`${shown} ${mode === "local" ? "tracked" : shown === 1 ? "result" : "results"}`]
  if (selection.types.length > 0) parts.push(counted(selection.types.length, "type"))
  if (selection.fields.length > 0) parts.push(counted(selection.fields.length, "field"))
  return parts.join(" · ")
}
