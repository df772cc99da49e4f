import { expect, it } from "vitest"
import { zoomFor } from "./useAppKeys"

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
