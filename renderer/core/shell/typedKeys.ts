// Keys and a click close together. The web view hands the page keys one at a time, while a click goes ahead of
// keys still waiting: a jump made at the click would take the last letters of a word typed just before it to the
// jump's target, and the letters typed right after it could land where the caret was. So the shell queues a marker
// key behind the waiting keys at every press of the primary button; a jump waits until the marker of its click has
// come (the keys typed before the click are then where they were typed), and holds the keys typed after it until
// the jump has put the caret in its place, where they are then typed.
import { useRef } from "react"
import { getBridge, TYPED_KEYS_MARKER_CODE } from "../bridge/bridge"
import { isTextField } from "../kit/shortcuts"

// Far above what a page busy with keys needs between two of them; a marker that never comes must not hold a jump
// for ever.
const MARKER_WAIT_MS = 3000
const HOLD_LIMIT_MS = 3000

let presses = 0
let markers = 0
// Keys still on their way keep reaching the page one after another, and the first of a burst reaches it ahead of a
// click after it: with no key since the last marker, or none for a while, nothing typed is waiting, and a click
// need wait for no marker (a driver's click brings none, its keys all handled before it clicks).
const KEYS_IN_FLIGHT_MS = 1000
let keysSinceMarker = false
let lastKeyAt = -Infinity
const keysWaiting = () => keysSinceMarker && performance.now() - lastKeyAt < KEYS_IN_FLIGHT_MS
let leaves = 0
const waiting = new Set<() => void>()

/// Counts the presses and their markers from now on; once, at start.
///
/// With no keys waiting, a press's marker can reach the page before the press itself: the press then finds one
/// marker more than presses, its own. A surplus that a typed key follows is no early marker of a press to come
/// (keys typed before a press come ahead of its marker): it belongs to a press the page never saw (a scrollbar's),
/// and is let go.
export function installTypedKeysMarkers(win: Window = window) {
  win.addEventListener("mousedown", (event) => event.isTrusted && event.button === 0 && countPress(), true)
  const onKey = (event: KeyboardEvent) => {
    if (event.code !== TYPED_KEYS_MARKER_CODE) {
      if (event.type !== "keydown" || !event.isTrusted) return
      keysSinceMarker = true
      lastKeyAt = performance.now()
      if (markers > presses) markers = presses
      return
    }
    event.preventDefault()
    event.stopImmediatePropagation()
    if (event.type !== "keydown") return
    keysSinceMarker = false
    markers++
    for (const check of [...waiting]) check()
  }
  win.addEventListener("keydown", onKey, true)
  win.addEventListener("keyup", onKey, true)
}

// A press of the primary button, or a menu command: the shell queues a marker behind the keys typed before it.
function countPress() {
  // With no keys on their way, the presses before owe no marker that anything typed waits behind.
  if (!keysWaiting()) markers = Math.max(markers, presses)
  markers = Math.min(markers, presses + 1)
  presses++
}

/// Resolves once the keys typed before the last press have been handled where they were typed; at once outside
/// the shell.
export function afterTypedKeys(): Promise<void> {
  const pressed = presses
  if (!getBridge() || markers >= pressed) return Promise.resolve()
  if (!keysWaiting()) {
    // A press whose marker is late or never comes (a driver's click): none is owed for it any more.
    markers = pressed
    return Promise.resolve()
  }
  return new Promise((resolve) => {
    const done = () => {
      waiting.delete(check)
      clearTimeout(timer)
      resolve()
    }
    const check = () => markers >= pressed && done()
    // Markers that never came (a press a driver made without the shell) would hold every later jump too. While
    // keys still come, the marker behind them is still on its way: a busy page takes its time with each.
    const giveUp = () => {
      const quiet = performance.now() - lastKeyAt
      if (quiet < MARKER_WAIT_MS) return void (timer = setTimeout(giveUp, MARKER_WAIT_MS - quiet))
      markers = Math.max(markers, pressed)
      done()
    }
    let timer = setTimeout(giveUp, MARKER_WAIT_MS)
    waiting.add(check)
  })
}

/// Resolves once the keys typed before a menu command of the shell have been handled: its key went to the menu bar
/// at once, and the shell queued a marker behind the keys still waiting, as it does at a press.
export function afterTypedKeysBeforeMenu(): Promise<void> {
  countPress()
  return afterTypedKeys()
}

/// Holds the characters typed from now until `landed` settles, then types them into what has the focus, or hands
/// them to `into`; settles once they are in. Keys that reach a field are the field's, not handed to `into`, but for
/// `pressed`: the field a press just put the focus in, which the keys typed before that press reach first.
export function holdTypedKeys(
  landed: Promise<unknown>,
  into?: (text: string) => void,
  pressed: EventTarget | null = null,
): Promise<void> {
  let held = ""
  const hold = (event: KeyboardEvent) => {
    if (event.isComposing || event.ctrlKey || event.metaKey || event.altKey) return
    if (into && isTextField(event.target) && !(pressed instanceof Node && pressed.contains(event.target as Node)))
      return
    const text = event.key === "Enter" ? "\n" : event.key.length === 1 ? event.key : null
    if (text === null) return
    event.preventDefault()
    event.stopImmediatePropagation()
    held += text
  }
  window.addEventListener("keydown", hold, true)
  let timer: ReturnType<typeof setTimeout> | undefined
  const release = () => {
    clearTimeout(timer)
    window.removeEventListener("keydown", hold, true)
    if (held === "") return
    if (into) into(held)
    // insertText goes through the editor's own input handling, as typing does.
    else document.execCommand("insertText", false, held)
  }
  return Promise.race([landed, new Promise((resolve) => (timer = setTimeout(resolve, HOLD_LIMIT_MS)))]).then(
    release,
    release,
  )
}

/// For a control that jumps: pressing it leaves the focus where the user was typing, so the keys still waiting
/// reach that place rather than the control.
export const keepTypingFocus = (event: { preventDefault(): void }) => event.preventDefault()

/// For a control that acts on what was just typed (Send, Add, Save, Create): its press leaves the focus in the field,
/// and `action` runs once the keys typed before the press are in, as the latest render has it, seeing their text.
export function useAfterTypedKeys(action: () => unknown): { onMouseDown: typeof keepTypingFocus; onClick: () => void } {
  const latest = useRef(action)
  latest.current = action
  return { onMouseDown: keepTypingFocus, onClick: () => void afterTypedKeys().then(() => latest.current()) }
}

/// For a control that takes the user away from where they type (another section, another manuscript, a tab):
/// pressing it while a field has the focus leaves the focus there, so the keys still waiting reach the field.
export const keepFocusWhileTyping = (event: { preventDefault(): void }) => {
  if (isTextField(document.activeElement)) event.preventDefault()
}

/// The same control's action: while a field has the focus, `leave` runs once the keys typed before the press have
/// landed there, the field letting the focus go first, as the press would have, so no later key goes into a field
/// no longer shown. A later leave, or any switch meanwhile (`cancelLeaving`), drops it.
export function leaveAfterTypedKeys(leave: () => void): void {
  const asked = ++leaves
  if (!isTextField(document.activeElement)) return leave()
  void afterTypedKeys().then(() => {
    if (asked !== leaves) return
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur()
    leave()
  })
}

/// Another way to where the user goes (opening a project, a tab chosen otherwise): a leave still waiting for its
/// keys would undo it.
export function cancelLeaving(): void {
  leaves++
}
