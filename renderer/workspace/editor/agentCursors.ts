// The assistant's cursors over the editor as values: who is shown where, how opaque, and where each moves
// next. The layer in agentCursorLayer.ts only writes these to the page.

export type Point = { x: number; y: number }

export type AgentCursor = {
  id: string
  label: string
  current: Point
  target: Point
  anchor: number | null
  appearedAt: number
  lastActivity: number
  wobble: number
}

export const MAX_AGENT_CURSORS = 8
const APPEAR_MS = 180
const IDLE_MS = 5000
const FADE_MS = 1300
const PALETTE = ["#5acdd2", "#ffaf3c", "#b96ef0", "#78c8f0", "#ff73a0", "#64c882", "#6496ff", "#ffd76e"]

// Colours are handed out in order as agents are first seen and kept for the page's lifetime.
const colours = new Map<string, string>()
export function agentColor(id: string): string {
  let colour = colours.get(id)
  if (colour === undefined) {
    colour = PALETTE[colours.size % PALETTE.length]
    colours.set(id, colour)
  }
  return colour
}

/// Dark ink on light colours, white on the others, by relative luminance.
export function inkFor(colour: string): string {
  const value = parseInt(colour.slice(1), 16)
  const [r, g, b] = [(value >> 16) & 255, (value >> 8) & 255, value & 255]
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 > 0.6 ? "#17202a" : "#ffffff"
}

const easeOut = (a: number) => 1 - (1 - Math.min(1, Math.max(0, a))) ** 3

export function cursorOpacity(cursor: AgentCursor, now: number): number {
  const age = now - cursor.appearedAt
  if (age < APPEAR_MS) return easeOut(age / APPEAR_MS)
  const idle = now - cursor.lastActivity
  return idle > IDLE_MS ? 1 - easeOut((idle - IDLE_MS) / FADE_MS) : 1
}

/// Gone once it has faded out; one still fading in (near 0 at first) is kept.
export const cursorGone = (cursor: AgentCursor, now: number): boolean =>
  now - cursor.lastActivity > IDLE_MS && cursorOpacity(cursor, now) <= 0.01

export type Pulse = {
  id: string
  label: string
  point: Point
  anchor: number | null
  now: number
  random: () => number
}

/// A cursor moves to a new place: an existing one flies there, or, idle long enough to have faded, appears
/// there anew; a new one makes room by dropping the one idle the longest.
export function pulseCursor(cursors: readonly AgentCursor[], pulse: Pulse): AgentCursor[] {
  const { id, label, point, anchor, now } = pulse
  const existing = cursors.find((cursor) => cursor.id === id)
  if (existing) {
    const faded = now - existing.lastActivity > IDLE_MS + FADE_MS
    const moved: AgentCursor = {
      ...existing,
      label,
      anchor,
      target: point,
      lastActivity: now,
      ...(faded ? { current: point, appearedAt: now } : {}),
    }
    return cursors.map((cursor) => (cursor === existing ? moved : cursor))
  }
  let kept = [...cursors]
  if (kept.length >= MAX_AGENT_CURSORS) {
    const idlest = kept.reduce((a, b) => (b.lastActivity < a.lastActivity ? b : a))
    kept = kept.filter((cursor) => cursor !== idlest)
  }
  const wobble = pulse.random() * 2 * Math.PI
  return [...kept, { id, label, current: point, target: point, anchor, appearedAt: now, lastActivity: now, wobble }]
}

/// Where a cursor is drawn after `dt` seconds: closer to its target, plus a small wobble unless motion is reduced.
export function stepCursor(cursor: AgentCursor, dt: number, reducedMotion: boolean): AgentCursor {
  if (reducedMotion) return { ...cursor, current: cursor.target }
  const keep = Math.exp(-9 * Math.min(dt, 0.05))
  const current = {
    x: cursor.target.x + (cursor.current.x - cursor.target.x) * keep,
    y: cursor.target.y + (cursor.current.y - cursor.target.y) * keep,
  }
  return { ...cursor, current }
}

export const wobbleOffset = (cursor: AgentCursor, now: number): Point => ({
  x: 2.5 * Math.cos(0.003 * now + cursor.wobble),
  y: 2.5 * Math.sin(0.0024 * now + cursor.wobble),
})
