// The layer of the assistant's cursors over one editor: one animation-frame loop that runs while a cursor is
// shown and writes only opacity and a transform.
import type { EditorView } from "@codemirror/view"
import {
  agentColor,
  cursorGone,
  cursorOpacity,
  inkFor,
  pulseCursor,
  stepCursor,
  wobbleOffset,
  type AgentCursor,
  type Point,
} from "./agentCursors"

export const DEFAULT_AGENT_ID = "fenk-default-agent"

export class AgentCursorLayer {
  private cursors: AgentCursor[] = []
  private elements = new Map<string, { root: HTMLDivElement; label: HTMLSpanElement }>()
  private frame = 0
  private lastFrame = 0
  private reducedMotion: MediaQueryList | null = null // Asked once, read every frame.
  readonly element: HTMLDivElement

  constructor(private view: EditorView) {
    this.element = document.createElement("div")
    this.element.className = "wq-agent-activity-cursor-layer"
    view.dom.appendChild(this.element)
  }

  /// A point 2 pixels right of and 4 below a document position, in the layer's coordinates.
  private pointAt(position: number): Point | null {
    const clamped = Math.min(Math.max(0, position), this.view.state.doc.length)
    const coords = this.view.coordsAtPos(clamped)
    if (!coords) return null
    const box = this.element.getBoundingClientRect()
    return { x: coords.left - box.left + 2, y: coords.top - box.top + 4 }
  }

  pulse(position: number, id = DEFAULT_AGENT_ID, label = "Fenk") {
    const point = this.pointAt(position)
    if (!point) return
    this.cursors = pulseCursor(this.cursors, {
      id,
      label,
      point,
      anchor: position,
      now: performance.now(),
      random: Math.random,
    })
    if (!this.frame) {
      this.lastFrame = performance.now()
      this.frame = requestAnimationFrame(this.tick)
    }
  }

  private tick = (now: number) => {
    const dt = Math.min(0.05, Math.max(0, (now - this.lastFrame) / 1000))
    this.lastFrame = now
    const reduced = (this.reducedMotion ??= matchMedia("(prefers-reduced-motion: reduce)")).matches
    this.cursors = this.cursors
      .map((cursor) => {
        const anchored = cursor.anchor === null ? null : this.pointAt(cursor.anchor)
        return stepCursor(anchored ? { ...cursor, target: anchored } : cursor, dt, reduced)
      })
      .filter((cursor) => !cursorGone(cursor, now))
    this.draw(now, reduced)
    this.frame = this.cursors.length > 0 ? requestAnimationFrame(this.tick) : 0
  }

  private draw(now: number, reduced: boolean) {
    const shown = new Set(this.cursors.map((cursor) => cursor.id))
    for (const [id, parts] of this.elements)
      if (!shown.has(id)) {
        parts.root.remove()
        this.elements.delete(id)
      }
    for (const cursor of this.cursors) {
      const parts = this.elements.get(cursor.id) ?? this.create(cursor.id)
      parts.label.textContent = cursor.label
      const wobble = reduced ? { x: 0, y: 0 } : wobbleOffset(cursor, now)
      parts.root.style.opacity = String(cursorOpacity(cursor, now))
      parts.root.style.transform = `translate(${cursor.current.x + wobble.x}px, ${cursor.current.y + wobble.y}px)`
    }
  }

  private create(id: string) {
    const colour = agentColor(id)
    const root = document.createElement("div")
    root.className = "wq-agent-activity-cursor"
    root.setAttribute("aria-hidden", "true")
    root.style.setProperty("--wq-agent-cursor-color", colour)
    root.style.setProperty("--wq-agent-cursor-ink", inkFor(colour))
    const pointer = document.createElement("span")
    pointer.className = "wq-agent-activity-pointer"
    const label = document.createElement("span")
    label.className = "wq-agent-activity-label"
    root.append(pointer, label)
    this.element.appendChild(root)
    const parts = { root, label }
    this.elements.set(id, parts)
    return parts
  }

  destroy() {
    cancelAnimationFrame(this.frame)
    this.frame = 0
    this.cursors = []
    this.elements.clear()
    this.element.remove()
  }
}
