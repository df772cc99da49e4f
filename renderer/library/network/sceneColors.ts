// The network's colours, taken from the theme's custom properties when a graph is set. Pure apart from the reader.
import type { CitationVenueType } from "./citationVenue"

/// 0xRRGGBB values.
export type CitationSceneColors = {
  accent: number
  saved: number
  edge: number
  label: number
  venue: Record<CitationVenueType, number>
}

/// #rgb, #rgba, #rrggbb, #rrggbbaa or rgb()/rgba() as 0xRRGGBB, the colour's alpha ignored; null when unreadable.
export function parseSceneColor(text: string): number | null {
  const value = text.trim().toLowerCase()
  const hex = /^#([0-9a-f]{3,8})$/.exec(value)?.[1]
  if (hex) {
    if (hex.length === 3 || hex.length === 4) return parseInt(hex.slice(0, 3).replace(/./g, "$&$&"), 16)
    if (hex.length === 6 || hex.length === 8) return parseInt(hex.slice(0, 6), 16)
    return null
  }
  const rgb = /^rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)/.exec(value)
  if (!rgb) return null
  const [r, g, b] = rgb.slice(1, 4).map((channel) => Math.min(255, Number(channel)))
  return (r << 16) | (g << 8) | b
}

/// Each channel 45% of the way to white, truncated.
export function savedColor(accent: number): number {
  const lighten = (channel: number) => Math.trunc(channel + (255 - channel) * 0.45)
  return (lighten(accent >> 16) << 16) | (lighten((accent >> 8) & 0xff) << 8) | lighten(accent & 0xff)
}

/// `read` answers a custom property's value (empty when unset).
export function readSceneColors(read: (property: string) => string): CitationSceneColors {
  const color = (property: string, fallback: number) => parseSceneColor(read(property)) ?? fallback
  const accent = color("--accent", 0x1a60cc)
  const unknown = color("--text-tertiary", 0x8e8e93)
  return {
    accent,
    saved: savedColor(accent),
    edge: color("--border", 0x8e8e93),
    label: unknown,
    venue: {
      journal: color("--color-cat-teal", 0x30b0c7),
      conference: color("--color-cat-pink", 0xe0699f),
      preprint: color("--color-status-published", 0x9b7fc4),
      unknown,
    },
  }
}
