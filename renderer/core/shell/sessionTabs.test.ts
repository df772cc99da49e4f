import { describe, expect, it } from "vitest"
import { EMPTY_TABS, persistedTabs, restoreTabs, tabsReducer, type TabAction, type TabState } from "./sessionTabs"

const run = (actions: TabAction[], from: TabState = EMPTY_TABS) => actions.reduce(tabsReducer, from)
const ids = (state: TabState) => state.tabs.map((tab) => tab.id)
const pdf = (name: string, lang?: string): TabAction => ({
  type: "openReference",
  target: { filePath: `/pdfs/${name}.pdf`, title: name, translate: lang ? { lang } : undefined },
})

describe("restoreTabs", () => {
  it.each([
    ["nothing stored", null],
    ["text that is not JSON", "{tabs"],
    ["tabs that are not a list", '{"tabs":{}}'],
    [
      "only unusable entries",
      '{"tabs":[1,{"id":3,"title":"x","kind":"section"},{"id":"r","title":"r","kind":"reference"}]}',
    ],
  ])("starts on the home screen with %s", (_, text) => expect(restoreTabs(text)).toEqual(EMPTY_TABS))

  it("restores a stray section entry as the section tab showing the Plan", () => {
    const state = restoreTabs(
      JSON.stringify({
        tabs: [{ id: "sec-9", kind: "section", title: "Old", section: "timeline" }],
        activeId: "sec-9",
      }),
    )
    expect(state.tabs).toEqual([{ id: "section", kind: "section", title: "Old", closeable: true, section: "plan" }])
    expect(state).toMatchObject({ activeId: "section", mounted: ["section"], sectionsSeen: ["plan"] })
  })

  it("activates the last restored tab when the stored active id names none", () => {
    const text = JSON.stringify({
      tabs: [
        { id: "section", kind: "section", title: "Home · Venues", section: "venues" },
        { id: "workspace:/a", kind: "workspace", title: "a", root: "/a" },
        { id: "workspace:", kind: "workspace", title: "Workspace", root: 7 },
      ],
      activeId: "reference:/x.pdf",
    })
    const state = restoreTabs(text)
    expect(state).toMatchObject({ activeId: "workspace:", mounted: ["workspace:"], sectionsSeen: ["venues"] })
    expect(state.tabs[2]).toMatchObject({ root: null, openDoc: null })
  })

  it("round-trips through the persisted record without reader tabs", () => {
    const state = run([
      { type: "nav", target: "references" },
      { type: "openWorkspace", root: "/p", title: "p" },
      pdf("a"),
    ])
    const saved = persistedTabs(state)
    expect(saved).toEqual({
      tabs: [
        { id: "section", kind: "section", title: "Home · Library", section: "references" },
        { id: "workspace:/p", kind: "workspace", title: "p", root: "/p" },
      ],
      activeId: "workspace:/p",
    })
    expect(ids(restoreTabs(JSON.stringify(saved)))).toEqual(["section", "workspace:/p"])
  })
})

describe("navigation", () => {
  it("creates the section tab first in the list and records the sections seen", () => {
    const state = run([
      { type: "openWorkspace", root: "/p", title: "p" },
      { type: "nav", target: "references" },
      { type: "nav", target: "plan" },
    ])
    expect(state.tabs[0]).toMatchObject({ id: "section", title: "Home · Plan", section: "plan" })
    expect(state.sectionsSeen).toEqual(["references", "plan"])
    expect(state.activeId).toBe("section")
  })

  it("goes to the workspace: an empty one once, then reuses it", () => {
    const once = run([
      { type: "nav", target: "plan" },
      { type: "nav", target: "workspace" },
    ])
    expect(once.tabs[1]).toMatchObject({ id: "workspace:", title: "Workspace", root: null })
    const twice = run(
      [
        { type: "nav", target: "plan" },
        { type: "nav", target: "workspace" },
      ],
      once,
    )
    expect(ids(twice)).toEqual(["section", "workspace:"])
    expect(twice.activeId).toBe("workspace:")
  })

  it("reopens a workspace with a new title, clearing what is given as null and keeping what is left out", () => {
    const project = { root: "/p", name: "p" }
    const state = run([
      { type: "openWorkspace", root: "/p", title: "p", openedProject: project },
      { type: "openWorkspaceForDoc", doc: { id: "d1" } },
      { type: "nav", target: "plan" },
      { type: "openWorkspace", root: "/p", title: "Thesis", openDoc: null },
    ])
    expect(state.tabs).toEqual([
      expect.objectContaining({ id: "section" }),
      expect.objectContaining({ id: "workspace:/p", title: "Thesis", openDoc: null, openedProject: project }),
    ])
    expect(state.activeId).toBe("workspace:/p")
  })

  it("puts a document into the active workspace, else the last one, else a new empty one", () => {
    const doc = { id: "p1" }
    expect(run([{ type: "openWorkspaceForDoc", doc }]).tabs).toMatchObject([{ id: "workspace:", openDoc: doc }])
    const state = run([
      { type: "openWorkspace", root: "/a", title: "a" },
      { type: "openWorkspace", root: "/b", title: "b" },
      { type: "nav", target: "plan" },
      { type: "openWorkspaceForDoc", doc },
    ])
    expect(state.activeId).toBe("workspace:/b")
    expect(state.tabs.find((tab) => tab.id === "workspace:/b")).toMatchObject({ openDoc: doc })
  })
})

describe("reader tabs", () => {
  it("replaces the preview tab in place and drops it from the mounted tabs", () => {
    const state = run([pdf("a"), { type: "openWorkspace", root: "/p", title: "p" }, pdf("b")])
    expect(ids(state)).toEqual(["reference:/pdfs/b.pdf", "workspace:/p"])
    expect(state.mounted).toEqual(["workspace:/p", "reference:/pdfs/b.pdf"])
  })

  it("keeps a pinned tab and opens the next PDF beside it", () => {
    const state = run([pdf("a"), { type: "pinReference", id: "reference:/pdfs/a.pdf" }, pdf("b")])
    expect(state.tabs.map((tab) => tab.kind === "reference" && [tab.id, tab.preview])).toEqual([
      ["reference:/pdfs/a.pdf", false],
      ["reference:/pdfs/b.pdf", true],
    ])
  })

  it("pins the plain view when its translation opens after it", () => {
    const state = run([pdf("a"), pdf("a", "ko")])
    expect(state.tabs.map((tab) => tab.kind === "reference" && [tab.id, tab.preview])).toEqual([
      ["reference:/pdfs/a.pdf", false],
      ["reference:/pdfs/a.pdf#ko", false],
    ])
  })
})

describe("close", () => {
  const three = [
    { type: "openWorkspace", root: "/a", title: "a" },
    { type: "openWorkspace", root: "/b", title: "b" },
    { type: "openWorkspace", root: "/c", title: "c" },
  ] as TabAction[]

  it.each([
    [
      "returns to the previously active tab, not the neighbour",
      [...three, { type: "activate", id: "workspace:/a" }, { type: "activate", id: "workspace:/c" }],
      "workspace:/c",
      "workspace:/a",
    ],
    ["keeps the active tab when another closes", three, "workspace:/a", "workspace:/c"],
    ["leaves nothing active when the last tab closes", [three[0]], "workspace:/a", null],
  ] as [string, TabAction[], string, string | null][])("%s", (_, actions, closed, expected) => {
    const state = run([...actions, { type: "close", id: closed }])
    expect(state.activeId).toBe(expected)
    expect(ids(state)).not.toContain(closed)
    if (expected) expect(state.mounted).toContain(expected)
  })

  it("falls back to the tab before, then the one at the closed position, when no earlier tab is left", () => {
    const restored = restoreTabs(
      JSON.stringify({
        tabs: ["/a", "/b", "/c"].map((root) => ({ id: "workspace:" + root, kind: "workspace", title: root, root })),
        activeId: "workspace:/b",
      }),
    )
    expect(run([{ type: "close", id: "workspace:/b" }], restored).activeId).toBe("workspace:/a")
    const first = { ...restored, activeId: "workspace:/a", recent: ["workspace:/a"] }
    expect(run([{ type: "close", id: "workspace:/a" }], first).activeId).toBe("workspace:/b")
  })

  it("forgets the sections seen when the section tab closes, and ignores unknown ids", () => {
    const state = run([
      { type: "nav", target: "plan" },
      { type: "nav", target: "venues" },
      { type: "close", id: "section" },
    ])
    expect(state.sectionsSeen).toEqual([])
    expect(run([{ type: "close", id: "nope" }], state)).toBe(state)
  })
})
