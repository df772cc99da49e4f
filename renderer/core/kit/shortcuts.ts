// Keyboard shortcuts: combos such as "mod+alt+b", where mod is Meta or Control.

export type Shortcut = {
  combo: string
  scope: string
  label: string
  run: () => void
  ignoreWhenTextInput?: boolean
}

export type KeyState = {
  key: string
  code: string
  metaKey: boolean
  ctrlKey: boolean
  shiftKey: boolean
  altKey: boolean
}

export function comboMatches(combo: string, event: KeyState): boolean {
  const parts = combo.toLowerCase().split("+")
  const key = parts[parts.length - 1]
  const modifiers = parts.slice(0, -1)
  if (modifiers.includes("mod") !== (event.metaKey || event.ctrlKey)) return false
  if (modifiers.includes("shift") !== event.shiftKey) return false
  if (modifiers.includes("alt") !== event.altKey) return false
  // The code catches layouts where the physical key types another character (or Alt composes one).
  return event.key.toLowerCase() === key || event.code.toLowerCase() === "key" + key
}

const NON_TEXT_INPUTS = new Set([
  "button",
  "checkbox",
  "color",
  "file",
  "hidden",
  "image",
  "radio",
  "range",
  "reset",
  "submit",
])

/// A field the user types text into: a text area, or an input that takes text.
export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  if (target.closest("textarea")) return true
  const input = target.closest("input")
  return input !== null && !NON_TEXT_INPUTS.has(input.type.toLowerCase())
}

const isContentEditable = (element: Element) =>
  (element instanceof HTMLElement && element.isContentEditable) ||
  element.closest('[contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]') !== null

/// Where typed keys become text: a text-entry field or an editable element.
export function isTextField(target: EventTarget | null): boolean {
  return isTextEntry(target) || (target instanceof Element && isContentEditable(target))
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  return target.closest("input, textarea") !== null || isContentEditable(target)
}

/// The shortcut a key press runs, if any. The first matching combo decides, even when it then declines.
export function shortcutFor(shortcuts: readonly Shortcut[], event: KeyState & { target: EventTarget | null }) {
  const shortcut = shortcuts.find((s) => comboMatches(s.combo, event))
  if (!shortcut) return undefined
  if (shortcut.ignoreWhenTextInput && isTextEntry(event.target)) return undefined
  if (!shortcut.combo.toLowerCase().split("+").includes("mod") && isEditable(event.target)) return undefined
  return shortcut
}

// Key names as this platform's keyboards print them: Ctrl and Alt, not another platform's symbols.
const KEY_NAMES: Record<string, string> = {
  mod: "Ctrl",
  shift: "Shift",
  alt: "Alt",
  arrowleft: "←",
  arrowright: "→",
  arrowup: "↑",
  arrowdown: "↓",
}

/// "mod+alt+b" as "Ctrl+Alt+B".
export function formatShortcut(combo: string): string {
  return combo
    .split("+")
    .map((part) => KEY_NAMES[part.toLowerCase()] ?? (part.length === 1 ? part.toUpperCase() : part))
    .join("+")
}
