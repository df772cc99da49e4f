// Keys and a click close together. The web view hands the page keys one at a time, while a click goes ahead of
// keys still waiting: a jump made at the click would take the last letters of a word typed just before it to the
// jump's target, and the letters typed right after it could land where the caret was. So the shell queues a marker
// key behind the waiting keys at every press of the primary button; a jump waits until the marker of its click has
// come (the keys typed before the click are then where they were typed), and holds the keys typed after it until
// the jump has put the caret in its place, where they are then typed. The shell says so each time it queues one,
// ahead of the press, so the page knows which markers a click waits for.
import { useRef } from "react"
import { getBridge, TYPED_KEYS_MARKER_CODE } from "../bridge/bridge"
import { hostListen } from "../bridge/hostTransport"
import { isTextField } from "../kit/shortcuts"

// Far above what a page busy with keys needs between two of them; a marker that never comes must not hold a jump
// for ever.
const MARKER_WAIT_MS = 3000
const HOLD_LIMIT_MS = 3000 // with no key coming

// What the shell says, ahead of the press or menu command, each time it queues a marker.
const TYPED_KEYS_MARKER_QUEUED = "typed-keys:marker-queued"

// The markers the shell said it queued, and those that came: a click waits for the ones said before it. A click
// the shell never saw (a driver's) was said nothing and waits for none.
let queued = 0
let markers = 0
let lastKeyAt = -Infinity
let leaves = 0
const waiting = new Set<() => void>()

// How often the page looks whether keys still come; a stall between two looks counts as two looks at most.
const QUIET_TICK_MS = 250

/// Calls `then` once the page has gone `ms` free to take keys without one coming (`lastKey`): a key starts the count
/// again, and a stall (a long render, a loaded machine) takes no key but counts for little. Answers what stops it.
function whenQuiet(ms: number, then: () => void, lastKey: () => number = () => lastKeyAt): () => void {
  let quiet = 0
  let looked = performance.now()
  const look = () => {
    const now = performance.now()
    const key = lastKey()
    const since = Math.min(now - Math.max(looked, key), 2 * QUIET_TICK_MS)
    quiet = key >= looked ? since : quiet + since
    looked = now
    if (quiet >= ms) then()
    else timer = setTimeout(look, QUIET_TICK_MS)
  }
  let timer = setTimeout(look, QUIET_TICK_MS)
  return () => clearTimeout(timer)
}

/// Counts the markers the shell queues and those that come, from now on; once, at start.
export function installTypedKeysMarkers(
  win: Window = window,
  listen: (event: string, handler: () => void) => unknown = hostListen,
) {
  listen(TYPED_KEYS_MARKER_QUEUED, () => {
    // A marker the page heard nothing of (one queued before it loaded) stands for no marker said since.
    markers = Math.min(markers, queued)
    queued++
  })
  const onKey = (event: KeyboardEvent) => {
    if (event.code !== TYPED_KEYS_MARKER_CODE) {
      if (event.type === "keydown" && event.isTrusted) lastKeyAt = performance.now()
      return
    }
    event.preventDefault()
    event.stopImmediatePropagation()
    if (event.type !== "keydown") return
    markers++
    for (const check of [...waiting]) check()
  }
  win.addEventListener("keydown", onKey, true)
  win.addEventListener("keyup", onKey, true)
}

/// Resolves once the keys typed before the last press or menu command have been handled where they were typed; at
/// once outside the shell.
export function afterTypedKeys(): Promise<void> {
  const wanted = queued
  if (!getBridge() || markers >= wanted) return Promise.resolve()
  return new Promise((resolve) => {
    const done = () => {
      waiting.delete(check)
      stop()
      resolve()
    }
    const check = () => markers >= wanted && done()
    // A marker that never comes would hold every later jump too. While keys still come, the marker behind them is
    // still on its way: a busy page takes its time with each.
    const stop = whenQuiet(MARKER_WAIT_MS, () => {
      markers = Math.max(markers, wanted)
      done()
    })
    waiting.add(check)
  })
}

/// Holds the characters typed from now until `landed` settles, then types them into what has the focus, or hands
/// them to `into`; settles once they are in. Keys that reach a field are the field's, not handed to `into`, but for
/// `pressed`: the field a press just put the focus in, which the keys typed before that press reach first. A
/// `landed` that never settles is let go once no key has come for a while: while keys still come, a busy page is
/// still handing over those typed before the click.
export function holdTypedKeys(
  landed: Promise<unknown>,
  into?: (text: string) => void,
  pressed: EventTarget | null = null,
): Promise<void> {
  let held = ""
  let lastHeld = -Infinity
  let quiet = () => {}
  const stillComing = new Promise<void>((resolve) => (quiet = resolve))
  const stop = whenQuiet(HOLD_LIMIT_MS, quiet, () => Math.max(lastKeyAt, lastHeld))
  const hold = (event: KeyboardEvent) => {
    lastHeld = performance.now()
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
  const release = () => {
    stop()
    window.removeEventListener("keydown", hold, true)
    if (held === "") return
    if (into) into(held)
    // insertText goes through the editor's own input handling, as typing does.
    else document.execCommand("insertText", false, held)
  }
  return Promise.race([landed, stillComing]).then(release, release)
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
