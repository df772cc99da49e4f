import { describe, expect, it, vi } from "vitest"
import { formatShortcut, shortcutFor, type Shortcut } from "./shortcuts"

const press = (key: string, init: Partial<KeyboardEventInit> & { target?: Element } = {}) => ({
  key,
  code: init.code ?? "",
  metaKey: init.metaKey ?? false,
  ctrlKey: init.ctrlKey ?? false,
  shiftKey: init.shiftKey ?? false,
  altKey: init.altKey ?? false,
  target: init.target ?? document.body,
})

const make = (combo: string, ignoreWhenTextInput?: boolean): Shortcut => ({
  combo,
  scope: "Global",
  label: combo,
  run: vi.fn(),
  ignoreWhenTextInput,
})

const field = (html: string) => {
  const host = document.createElement("div")
  host.innerHTML = html
  return host.firstElementChild!.querySelector("[data-target]") ?? host.firstElementChild!
}

describe("shortcutFor", () => {
  const palette = make("mod+k")
  const help = make("?")
  const plan = make("mod+1", true)
  const right = make("mod+alt+b")
  const list = [palette, help, plan, right]

  it.each([
    ["mod+k with Control", press("k", { ctrlKey: true }), palette],
    ["mod+k with Meta", press("K", { metaKey: true }), palette],
    ["mod+k needs the modifier", press("k"), undefined],
    ["extra Shift does not match", press("k", { ctrlKey: true, shiftKey: true }), undefined],
    [
      "mod+alt+b through the key code when Alt composes another character",
      press("∫", { metaKey: true, altKey: true, code: "KeyB" }),
      right,
    ],
    ["a letter combo on another layout through the physical key", press("и", { ctrlKey: true, code: "KeyK" }), palette],
    ["mod+k fires inside a text field", press("k", { ctrlKey: true, target: field("<input type=text>") }), palette],
    ["? does not fire inside a text field", press("?", { target: field("<input>") }), undefined],
    [
      "? does not fire in an editable element",
      press("?", { target: field('<div contenteditable="true"><b data-target>x</b></div>') }),
      undefined,
    ],
    ["? does not fire from a checkbox either", press("?", { target: field("<input type=checkbox>") }), undefined],
    ["? fires outside fields", press("?"), help],
    [
      "an ignoring shortcut stays quiet in a text area even with mod",
      press("1", { ctrlKey: true, target: field("<textarea>") }),
      undefined,
    ],
    [
      "an ignoring shortcut still fires from a checkbox",
      press("1", { ctrlKey: true, target: field("<input type=checkbox>") }),
      plan,
    ],
  ])("%s", (_, event, expected) => {
    expect(shortcutFor(list, event)).toBe(expected)
  })

  it("lets the first matching shortcut decide, even when it declines", () => {
    const first = make("mod+k", true)
    const second = make("mod+k")
    expect(shortcutFor([first, second], press("k", { ctrlKey: true, target: field("<textarea>") }))).toBeUndefined()
  })
})

it.each([
  ["mod+alt+b", "Ctrl+Alt+B"],
  ["mod+shift+arrowleft", "Ctrl+Shift+←"],
  ["arrowup", "↑"],
  ["mod+,", "Ctrl+,"],
  ["mod+Enter", "Ctrl+Enter"],
])("formatShortcut(%j) is %j", (combo, expected) => {
  expect(formatShortcut(combo)).toBe(expected)
})
