import { act, renderHook, screen } from "@testing-library/react"
import type { ReactNode } from "react"
import { NotificationsProvider } from "../core/shell/Notifications"
import { afterEach, describe, expect, it } from "vitest"
import type { ManuscriptsStore } from "../plan/useManuscripts"
import { installFakeBridge, type FakeBridge } from "../test-support/fakeBridge"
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

function renderShell(manuscripts = store) {
  return renderHook(
    () => {
      const tabs = useSessionTabs()
      return { tabs, shell: useShellActions(tabs, manuscripts) }
    },
    { wrapper: ({ children }: { children: ReactNode }) => <NotificationsProvider>{children}</NotificationsProvider> },
  )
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

  it("keeps a manuscript's workspace open and says so when the engine refuses its removal or a deadline", async () => {
    const refused = async () => {
      throw new Error("engine said no")
    }
    const manuscript = { id: "m1", title: "Paper", root: "/papers/a", status: "drafting" }
    let removed = false
    const { result } = renderShell({
      ...store,
      manuscripts: [manuscript],
      setDeadline: refused,
      clearDeadline: refused,
      remove: refused,
    })
    act(() => result.current.tabs.openWorkspace({ root: "/papers/a", title: "Paper", openDoc: null }))
    await act(async () => result.current.shell.screens.plan.onRemoveManuscript("m1"))
    await act(async () => result.current.shell.screens.plan.onSetDeadline("m1", "2026-05-01"))
    await act(async () => result.current.shell.screens.plan.onClearDeadline("m1"))
    expect(result.current.tabs.tabs.some((tab) => tab.kind === "workspace" && tab.root === "/papers/a")).toBe(true)
    expect(screen.getByText(/Couldn't remove the manuscript/)).toBeTruthy()
    expect(screen.getByText(/Couldn't set the deadline/)).toBeTruthy()
    expect(screen.getByText(/Couldn't clear the deadline/)).toBeTruthy()

    const { result: accepted } = renderShell({
      ...store,
      manuscripts: [manuscript],
      remove: async () => void (removed = true),
    })
    act(() => accepted.current.tabs.openWorkspace({ root: "/papers/a", title: "Paper", openDoc: null }))
    await act(async () => accepted.current.shell.screens.plan.onRemoveManuscript("m1"))
    expect(removed).toBe(true)
    expect(accepted.current.tabs.tabs.some((tab) => tab.kind === "workspace")).toBe(false)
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
  ])("with the focus in %s, a navigation menu command is ignored: %s", async (_, ignored, html) => {
    bridge = installFakeBridge()
    const { result } = renderShell()
    document.body.insertAdjacentHTML("beforeend", html)
    ;(document.body.lastElementChild as HTMLElement).focus()
    // Menu commands run once the keys typed before them are in: after the event's own turn.
    await act(async () => bridge!.fake.emit("menu:command", "nav-references"))
    expect(activeSection(result.current.tabs)).toBe(ignored ? null : "references")
  })
  it("holds the manuscript the venue finder is for, links its chosen venue with the deadline's source and says how it went", async () => {
    const links: unknown[] = []
    let refuse = true
    const manuscript = { id: "m1", title: "Paper", status: "drafting" }
    const { result } = renderShell({
      ...store,
      manuscripts: [manuscript],
      linkVenue: async (id, link) => {
        links.push([id, link])
        if (refuse) throw new Error("manuscript not found")
      },
    })
    const confirm = async () => {
      act(() => result.current.shell.screens.plan.onSetVenueByAI(manuscript))
      expect(result.current.shell.venueFinderFor).toBe(manuscript)
      await act(async () =>
        result.current.shell.confirmVenue({
          venueName: "Journal of Tests",
          venueId: "jt",
          kind: "Journal",
          reasoning: "",
          confidence: 0,
          deadline: "2030-06-30",
          deadlineSourceUrl: "https://cfp.example.org/jt",
        }),
      )
      act(() => result.current.shell.closeVenueFinder())
      expect(result.current.shell.venueFinderFor).toBeNull()
    }

    await confirm()
    expect(links).toEqual([
      [
        "m1",
        { id: "jt", name: "Journal of Tests", deadline: "2030-06-30", deadlineSourceUrl: "https://cfp.example.org/jt" },
      ],
    ])
    expect(screen.getByText("Couldn't set the target venue — manuscript not found")).toBeTruthy()
    expect(screen.queryByText("Set as target for Paper")).toBeNull()

    refuse = false
    await confirm()
    expect(screen.getByText("Set as target for Paper")).toBeTruthy()
  })

  it("hands the Venues screen a link that settles with the engine's answer", async () => {
    const { result } = renderShell({
      ...store,
      linkVenue: async () => {
        throw new Error("manuscript not found")
      },
    })
    await expect(result.current.shell.screens.venues.onLinkVenue("Neural Computation", "m1", {})).rejects.toThrow(
      "manuscript not found",
    )
  })
})
