// Venues as the engine sends them (`EngineVenue`) and as every venue view shows and stores them (`Venue`).
import { daysUntilDate } from "../core/kit/deadlines"

export const VENUE_TYPES = ["Journal", "Conference", "Special issue"] as const
export type VenueType = (typeof VENUE_TYPES)[number]

/// The engine's record; keys not listed here are ignored.
export type EngineVenue = {
  venue_id: string
  name: string
  kind?: string | null
  fields?: string[] | null
  issns?: string[] | null
  sjr_quartile?: string | null
  sjr?: number | null
  sjr_year?: number | null
  h_index?: number | null
  metrics_source?: string | null
  deadline?: string | null
  scope?: string | null
  homepage?: string | null
}

export type Quartile = "Q1" | "Q2" | "Q3" | "Q4"

/// The view record; also the stored form of a tracked venue, a snapshot taken when it was tracked.
export type Venue = {
  id: string
  name: string
  type: VenueType
  field: string
  issns: string[]
  fields: string[]
  quartile: Quartile | null
  sjr?: number
  sjrYear?: number
  hIndex?: number
  metricsSource?: string
  metric: string
  deadline: string
  dday?: number
  scope: string
  homepage?: string
  accept: string
  access: string
  apc: string
  indexing: string[]
  tracked: boolean
}

export function venueTypeFromKind(kind: string | null | undefined): VenueType {
  const text = (kind ?? "").toLowerCase()
  if (text.includes("conference") || text.includes("proceeding")) return "Conference"
  if (text === "special_issue" || text.includes("special issue")) return "Special issue"
  return "Journal"
}

/// Days until a deadline, as the Plan counts them: local calendar days for a "YYYY-MM-DD" date, so a clock change
/// never shifts the count; other texts go to the date parser; unreadable: none.
export const venueDaysUntil = (deadline: string, now: Date): number | undefined =>
  daysUntilDate(deadline, now) ?? undefined

const isNumber = (value: unknown): value is number => typeof value === "number" && !Number.isNaN(value)
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : []
const QUARTILES: readonly string[] = ["Q1", "Q2", "Q3", "Q4"]

export function toVenue(record: EngineVenue, now: Date = new Date()): Venue {
  const fields = texts(record.fields)
  const sjr = typeof record.sjr === "number" && Number.isFinite(record.sjr) ? record.sjr : undefined
  const deadline = record.deadline ?? ""
  const venue: Venue = {
    id: record.venue_id,
    name: record.name,
    type: venueTypeFromKind(record.kind),
    field: fields.join(" · "),
    issns: texts(record.issns),
    fields,
    quartile: QUARTILES.includes(record.sjr_quartile ?? "") ? (record.sjr_quartile as Quartile) : null,
    metric: sjr === undefined ? "" : `SJR ${sjr.toFixed(3)}`,
    deadline,
    scope: record.scope ?? "",
    accept: "",
    access: "",
    apc: "",
    indexing: [],
    tracked: false,
  }
  if (sjr !== undefined) venue.sjr = sjr
  if (isNumber(record.sjr_year)) venue.sjrYear = record.sjr_year
  if (isNumber(record.h_index)) venue.hIndex = record.h_index
  if (record.metrics_source) venue.metricsSource = record.metrics_source
  if (deadline) {
    const dday = venueDaysUntil(deadline, now)
    if (dday !== undefined) venue.dday = dday
  }
  if (record.homepage) venue.homepage = record.homepage
  return venue
}

/// A search reply's candidates as view records, in reply order; entries without a venue are skipped.
export const candidatesToVenues = (candidates: readonly { venue?: EngineVenue }[] | undefined): Venue[] =>
  (candidates ?? []).flatMap((candidate) => (candidate?.venue ? [toVenue(candidate.venue)] : []))

/// The homepage as a link target, only for http and https addresses: anything else is shown as no link at all.
export function venueHomepageHref(homepage: string | undefined): string | null {
  if (!homepage) return null
  try {
    const url = new URL(homepage)
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null
  } catch {
    return null
  }
}

/// A name ending in a short bracketed acronym, "International Conference on Machine Learning (ICML)", as its two
/// parts; any other name is all main part.
export function splitVenueName(name: string): { main: string; acronym?: string } {
  const match = /^(.*\S)\s*\(([^()]{1,20})\)$/.exec(name.trim())
  return match ? { main: match[1], acronym: match[2].trim() } : { main: name }
}

export const homepageLabel = (type: VenueType) =>
  type === "Journal" ? "Journal page" : type === "Conference" ? "Conference page" : "Venue page"
