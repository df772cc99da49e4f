import { CalendarRange, ClipboardCheck, LibraryBig, Telescope, type LucideIcon } from "lucide-react"
import type { Section } from "../../core/shell/sessionTabs"

export type RailSection = { section: Section; label: string; icon: LucideIcon; combo: string }

export const RAIL_SECTIONS: readonly RailSection[] = [
  { section: "plan", label: "Plan", icon: CalendarRange, combo: "mod+1" },
  { section: "references", label: "Library", icon: LibraryBig, combo: "mod+2" },
  { section: "venues", label: "Venues", icon: Telescope, combo: "mod+3" },
  { section: "reviews", label: "Reviews", icon: ClipboardCheck, combo: "mod+4" },
]

export const HOME_SECTION_CARDS = [
  { section: "plan", label: "Plan", caption: "Your manuscript timeline & deadlines", icon: CalendarRange },
  { section: "references", label: "Library", caption: "References, citations & PDFs", icon: LibraryBig },
  { section: "venues", label: "Venues", caption: "Find & track submission venues", icon: Telescope },
] as const
