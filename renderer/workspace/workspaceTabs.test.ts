import { describe, expect, it } from "vitest"
import {
  editorTab,
  NO_WORKSPACE_TABS,
  workspaceTabsReducer,
  type WorkspaceTabsAction,
  type WorkspaceTabsState,
} from "./workspaceTabs"

const run = (actions: WorkspaceTabsAction[], from: WorkspaceTabsState = NO_WORKSPACE_TABS) =>
  actions.reduce(workspaceTabsReducer, from)
const open = (path: string): WorkspaceTabsAction => ({ type: "open", tab: editorTab(path) })
const preview = (path: string): WorkspaceTabsAction => ({ type: "openPreview", tab: editorTab(path) })
// The tabs as "id" or "id*" for a preview tab, with the active one in brackets.
const shown = ({ tabs, activeId }: WorkspaceTabsState) =>
  tabs.map((tab) => {
    const name = tab.id.replace("editor:", "") + (tab.preview ? "*" : "")
    return tab.id === activeId ? `[${name}]` : name
  })

describe("workspace tabs", () => {
  it.each<[string, WorkspaceTabsAction[], string[]]>([
    [
      "a preview opened over the active preview takes its place",
      [open("a"), preview("b"), preview("c")],
      ["a", "[c*]"],
    ],
    ["a pinned open while a preview is active closes the preview", [preview("b"), open("c")], ["[c]"]],
    ["a pinned open of the previewed file pins it", [open("a"), preview("b"), open("b")], ["a", "[b]"]],
    [
      "activating another tab closes the active preview",
      [open("a"), preview("b"), { type: "activate", id: "editor:a" }],
      ["[a]"],
    ],
    ["a preview of an open pinned file stays pinned", [open("a"), open("b"), preview("a")], ["[a]", "b"]],
    [
      "a preview while a pinned tab is active replaces a preview elsewhere",
      [
        open("a"),
        preview("b"),
        { type: "pin", id: "editor:b" },
        preview("c"),
        { type: "activate", id: "editor:a" },
        preview("d"),
      ],
      ["a", "b", "[d*]"],
    ],
    [
      "closing the active tab activates the one before",
      [open("a"), open("b"), open("c"), { type: "close", id: "editor:c" }],
      ["a", "[b]"],
    ],
    [
      "closing the first active tab activates the next",
      [open("a"), open("b"), { type: "activate", id: "editor:a" }, { type: "close", id: "editor:a" }],
      ["[b]"],
    ],
    [
      "closing an inactive tab keeps the active one",
      [open("a"), open("b"), { type: "close", id: "editor:a" }],
      ["[b]"],
    ],
    [
      "closing a kind activates the last tab left",
      [
        { type: "open", tab: { id: "version", kind: "version", title: "v", payload: {} } },
        open("a"),
        { type: "open", tab: { id: "version", kind: "version", title: "v", payload: {} } },
        { type: "closeByKind", kind: "version" },
      ],
      ["[a]"],
    ],
    [
      "a renamed file keeps its place, focus and preview mark",
      [open("a"), preview("sec/b"), { type: "renamePath", from: "sec", to: "ch" }],
      ["a", "[ch/b*]"],
    ],
  ])("%s", (_, actions, expected) => expect(shown(run(actions))).toEqual(expected))

  it("keeps a file's tab of its own so when the file is previewed or renamed", () => {
    const own: WorkspaceTabsAction = { type: "open", tab: editorTab("ch/a.tex", true) }
    const [tab] = run([own, preview("ch/a.tex"), { type: "renamePath", from: "ch", to: "chapters" }]).tabs
    expect(tab.payload).toEqual({ path: "chapters/a.tex", alone: true })
  })

  it("names an editor tab by its file's base name", () => {
    expect(run([open("sec/method.tex")]).tabs[0]).toMatchObject({
      title: "method.tex",
      payload: { path: "sec/method.tex" },
    })
    expect(run([open("a"), { type: "renamePath", from: "a", to: "sec/b.tex" }]).tabs[0].title).toBe("b.tex")
  })
})
