import { expect, it } from "vitest"
import { fieldHistoryFor, zoomFor } from "./useAppKeys"

const key = (key: string, code: string, more: Partial<KeyboardEvent> = {}) =>
  ({ key, code, ctrlKey: true, metaKey: false, altKey: false, ...more }) as KeyboardEvent

it.each([
  ["Ctrl++ (Shift+=)", key("+", "Equal", { shiftKey: true }), true, "zoom-in"],
  ["Ctrl with the keypad's +", key("+", "NumpadAdd"), true, "zoom-in"],
  ["Ctrl with the keypad's −", key("-", "NumpadSubtract"), true, "zoom-out"],
  ["Ctrl with the keypad's 0, Num Lock off", key("Insert", "Numpad0"), true, "zoom-reset"],
  ["Ctrl+= in the shell, which its menu takes", key("=", "Equal"), true, undefined],
  ["Ctrl+= without the shell", key("=", "Equal"), false, "zoom-in"],
  ["Ctrl+0 without the shell", key("0", "Digit0"), false, "zoom-reset"],
  ["Ctrl+Alt++", key("+", "NumpadAdd", { altKey: true }), true, undefined],
  ["the keypad's + alone", key("+", "NumpadAdd", { ctrlKey: false }), true, undefined],
])("%s", (_, event, inShell, expected) => expect(zoomFor(event, inShell)).toBe(expected))

const inField = (tag: "textarea" | "input" | "div", event: Partial<KeyboardEvent>) => {
  const target = document.createElement(tag)
  if (tag === "div") target.contentEditable = "true"
  return { key: "z", code: "KeyZ", ctrlKey: true, metaKey: false, altKey: false, shiftKey: false, defaultPrevented: false, target, ...event } as unknown as KeyboardEvent
}

it.each([
  ["Ctrl+Z in a text area", inField("textarea", {}), true, "undo"],
  ["Ctrl+Shift+Z in an input", inField("input", { key: "Z", shiftKey: true }), true, "redo"],
  ["Ctrl+Z on a layout where the key types another letter", inField("input", { key: "y" }), true, "undo"],
  ["Ctrl+Z without the shell, whose web view has its own", inField("textarea", {}), false, undefined],
  ["Ctrl+Z in an editor of its own (contenteditable)", inField("div", {}), true, undefined],
  ["Ctrl+Z the field already handled", inField("textarea", { defaultPrevented: true }), true, undefined],
  ["Ctrl+Alt+Z", inField("textarea", { altKey: true }), true, undefined],
  ["Z alone", inField("textarea", { ctrlKey: false }), true, undefined],
])("%s", (_, event, inShell, expected) => expect(fieldHistoryFor(event, inShell)).toBe(expected))
