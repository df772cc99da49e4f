import { act, renderHook } from "@testing-library/react"
import { afterEach, describe, expect, it } from "vitest"
import type { ManuscriptsStore } from "../../plan/useManuscripts"
import { installFakeBridge, type FakeBridge } from "../../test-support/fakeBridge"
import { useSessionTabs } from "./useSessionTabs"
import { useShellActions } from "./useShellActions"

const done = async () => {}
const store: ManuscriptsStore = {
  manuscripts: [],
  loading: false,
  error: null,
  create: async () => null,
  setStatus: done,
  linkVenue: done,
  setDeadline: done,
  clearVenue: done,
  clearDeadline: done,
  remove: done,
  reload: () => {},
}

function renderShell() {
  return renderHook(() => {
    const tabs = useSessionTabs()
    return { tabs, shell: useShellActions(tabs, store) }
  })
}

const activeSection = (tabs: ReturnType<typeof useSessionTabs>) =>
  tabs.active?.kind === "section" ? tabs.active.section : null

describe("useShellActions", () => {
  let bridge: FakeBridge | undefined
  afterEach(() => {
    bridge?.uninstall()
    document.body.replaceChildren()
    localStorage.clear()
  })

  it("seeds the Venues search only for a non-empty query", () => {
    const { result } = renderShell()
    act(() => result.current.shell.navVenues(""))
    expect(activeSection(result.current.tabs)).toBe("venues")
    expect(result.current.shell.venueSeed).toBeUndefined()
    act(() => result.current.shell.navVenues(undefined))
    expect(result.current.shell.venueSeed).toBeUndefined()
    act(() => result.current.shell.navVenues("ACL"))
    act(() => result.current.shell.navVenues("EMNLP"))
    expect(result.current.shell.venueSeed).toEqual({ q: "EMNLP", n: 2 })
  })

  it.each([
    ["a text input", true, "<input type='search'>"],
    ["a text area", true, "<textarea></textarea>"],
    ["an editable element", true, "<div contenteditable='true' tabindex='0'></div>"],
    ["a checkbox", false, "<input type='checkbox'>"],
    ["a button", false, "<button>b</button>"],
  ])("with the focus in %s, a navigation menu command is ignored: %s", (_, ignored, html) => {
    bridge = installFakeBridge()
    const { result } = renderShell()
    document.body.insertAdjacentHTML("beforeend", html)
    ;(document.body.lastElementChild as HTMLElement).focus()
    act(() => bridge!.fake.emit("menu:command", "nav-references"))
    expect(activeSection(result.current.tabs)).toBe(ignored ? null : "references")
  })
})
