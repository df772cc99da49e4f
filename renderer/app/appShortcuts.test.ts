import { describe, expect, it, vi } from "vitest"
import { appShortcuts, pageShortcutFor } from "./appShortcuts"

const actions = {
  togglePalette: vi.fn(),
  openSettings: vi.fn(),
  toggleShortcuts: vi.fn(),
  nav: vi.fn(),
  toggleLeftPanel: vi.fn(),
  toggleRightPanel: vi.fn(),
}
const shortcuts = appShortcuts(actions)
const press = (key: string, target: EventTarget | null, extra: Partial<KeyboardEventInit> = {}) => ({
  key,
  code: "",
  metaKey: false,
  ctrlKey: true,
  shiftKey: false,
  altKey: false,
  target,
  ...extra,
})

describe("page shortcuts", () => {
  const field = document.createElement("input")

  it("ignores mod+1 in a text field but opens the palette with mod+k there", () => {
    expect(pageShortcutFor(shortcuts, press("1", field), false)).toBeUndefined()
    expect(pageShortcutFor(shortcuts, press("k", field), false)?.label).toBe("Open the command palette")
    expect(pageShortcutFor(shortcuts, press("1", document.body), false)?.label).toBe("Go to Plan")
  })

  it("leaves Control combos to the shell's menu bar, so one press acts once", () => {
    expect(pageShortcutFor(shortcuts, press("k", document.body), true)).toBeUndefined()
    expect(pageShortcutFor(shortcuts, press("k", document.body, { ctrlKey: false, metaKey: true }), true)?.label).toBe(
      "Open the command palette",
    )
  })

  it("tells the two panel toggles apart", () => {
    expect(pageShortcutFor(shortcuts, press("b", document.body), false)?.label).toBe("Toggle the left panel")
    expect(pageShortcutFor(shortcuts, press("b", document.body, { altKey: true }), false)?.label).toBe(
      "Toggle the right panel",
    )
  })
})
