import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react"
import { useEffect, useReducer } from "react"
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import { CollabPanel, type CollabPanelProps } from "./CollabPanel"
import { CollabSession } from "./CollabSession"
import { failedWritesText } from "./collabStatus"
import type { CollabState } from "./types"

afterEach(() => {
  cleanup()
  vi.useRealTimers()
  localStorage.clear()
})

function collabState(overrides: Partial<CollabState> = {}): CollabState {
  return {
    status: "connected",
    ready: true,
    roomId: "wq-room",
    invite: "wq-room#secret",
    session: null,
    awareness: null,
    participants: [],
    failedPaths: [],
    version: 0,
    start: vi.fn(() => "wq-room"),
    leave: vi.fn(),
    flush: vi.fn(() => Promise.resolve()),
    unwritten: vi.fn(() => false),
    openShared: vi.fn(() => null),
    injectDisk: vi.fn(() => false),
    ...overrides,
  }
}

/// Renders again on every change of the session's document, as the window does through the state's version.
function LivePanel(props: CollabPanelProps) {
  const [, rerender] = useReducer((n: number) => n + 1, 0)
  const doc = props.collab.session?.doc
  useEffect(() => {
    doc?.on("update", rerender)
    return () => doc?.off("update", rerender)
  }, [doc])
  return <CollabPanel {...props} />
}

function renderPanel(collab: Partial<CollabState> = {}, props: Partial<CollabPanelProps> = {}) {
  const state = collabState(collab)
  const all: CollabPanelProps = {
    collab: state,
    activePath: "main.tex",
    shownPaths: ["main.tex"],
    userName: "Ada",
    getAnchor: () => ({ path: "main.tex", index: 0 }),
    onJump: vi.fn(),
    onClose: vi.fn(),
    ...props,
  }
  render(<LivePanel {...all} />)
  return all
}

const button = (name: string) => screen.getByRole("button", { name })
const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement
const type = (input: HTMLInputElement, text: string) => fireEvent.change(input, { target: { value: text } })
const enter = (input: HTMLInputElement) => fireEvent.keyDown(input, { key: "Enter" })

describe("the start view", () => {
  const invite = () => field("Paste an invite (wq-…#…)")
  it.each<[string, () => void, string[]]>([
    ["Start a session starts without an invite", () => fireEvent.click(button("Start a session")), []],
    [
      "Join starts with the typed invite",
      () => {
        type(invite(), " wq-abc#s3cret ")
        fireEvent.click(button("Join"))
      },
      [" wq-abc#s3cret "],
    ],
    [
      "Enter in the invite field joins",
      () => {
        type(invite(), "wq-abc")
        enter(invite())
      },
      ["wq-abc"],
    ],
  ])("%s", (_, action, args) => {
    const { collab } = renderPanel({ status: "off", ready: false })
    action()
    expect(collab.start).toHaveBeenCalledTimes(1)
    expect(collab.start).toHaveBeenCalledWith(...args)
  })

  it("a blank invite joins nothing", () => {
    const { collab } = renderPanel({ status: "off", ready: false })
    type(invite(), "   ")
    enter(invite())
    expect(button("Join")).toHaveProperty("disabled", true)
    expect(collab.start).not.toHaveBeenCalled()
  })

  it("keeps the server as stored and stores what is typed, trimmed", () => {
    localStorage.setItem("wq.collab.server", "wss://sync.example")
    renderPanel({ status: "off", ready: false })
    const server = screen.getByLabelText("Sync server URL") as HTMLInputElement
    expect(server.value).toBe("wss://sync.example")
    type(server, " https://other.example/ ")
    expect(server.value).toBe(" https://other.example/ ")
    expect(localStorage.getItem("wq.collab.server")).toBe("https://other.example/")
  })
})

describe("the session view", () => {
  beforeEach(() => {
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: vi.fn(() => Promise.resolve()) },
      configurable: true,
    })
  })

  it.each([
    ["the invite with its secret", { invite: "wq-room#secret" }, "wq-room#secret"],
    ["the room id when there is no invite", { invite: null }, "wq-room"],
  ])("Copy invite copies %s and says so for 1500 ms", (_, collab, copied) => {
    vi.useFakeTimers()
    renderPanel(collab)
    fireEvent.click(button("Copy invite"))
    expect(navigator.clipboard.writeText).toHaveBeenCalledWith(copied)
    act(() => void vi.advanceTimersByTime(1499))
    expect(button("Invite copied")).toBeTruthy()
    act(() => void vi.advanceTimersByTime(1))
    expect(button("Copy invite")).toBeTruthy()
  })

  it("Leave leaves the session", () => {
    const { collab } = renderPanel()
    fireEvent.click(button("Leave"))
    expect(collab.leave).toHaveBeenCalledTimes(1)
  })

  it.each([
    ["connected", {}, "Connected", []],
    [
      "mismatch",
      { status: "mismatch" as const, ready: false },
      "This room belongs to a different project",
      [
        "This room is already serving a different project. Leave and start a fresh session for this manuscript, or join a room created for it.",
      ],
    ],
    [
      "error",
      { status: "error" as const, ready: false },
      "Couldn’t reach the sync server",
      [
        "Couldn’t reach the sync server. Check the server URL (Leave → it’s on the start screen) and your connection, then try again.",
      ],
    ],
    ["connecting", { status: "connecting" as const, ready: false }, "Connecting…", ["Syncing with the room"]],
    [
      "local-only with a failed write",
      { status: "local-only" as const, failedPaths: ["main.tex"] },
      "Local-only — no sync server configured",
      ["Couldn’t write 1 file to disk: main.tex. They’ll retry on the next change."],
    ],
  ])("%s: shows its status and notices", (_, collab, label, notices) => {
    renderPanel(collab)
    expect(screen.getByTitle(label).textContent).toBe(label)
    const shown = [...screen.queryAllByRole("alert"), ...screen.queryAllByRole("status")].map((n) => n.textContent)
    expect(shown).toEqual(notices)
  })

  it("says which unsaved edits were kept before joining, and which wait for a disk conflict to be resolved", () => {
    renderPanel({}, { keptBeforeJoining: { kind: "kept", paths: ["intro.tex"], conflicts: ["main.tex"] } })
    const shown = [...screen.queryAllByRole("status"), ...screen.queryAllByRole("alert")].map((n) => n.textContent)
    expect(shown).toEqual([
      "Your unsaved edits to intro.tex were saved in the version “Before joining” before the room’s text replaced them — find it in History.",
      "main.tex changed on disk while you had unsaved edits, so your edits were not saved over it: resolve the conflict first (Load disk version or Keep my edits). They stay unsaved in this window and are not shared.",
    ])
  })

  it("lists at most three failed paths", () => {
    expect(failedWritesText(["a.tex", "b.tex", "c.tex", "d.tex"])).toBe(
      "Couldn’t write 4 files to disk: a.tex, b.tex, c.tex…. They’ll retry on the next change.",
    )
  })
})

describe("shared versions", () => {
  it("Save labels the shared draft, newest first; a blank label is named by its UTC time", async () => {
    vi.useFakeTimers({ toFake: ["Date"] })
    vi.setSystemTime(new Date("2026-03-04T05:06:59Z"))
    const session = new CollabSession()
    renderPanel({ session }, { userName: "" })
    const label = field("Label this version…")
    type(label, "  Submitted  ")
    await act(async () => fireEvent.click(button("Save")))
    expect(label.value).toBe("")
    enter(label)
    const names = screen.getAllByRole("listitem").map((item) => item.querySelector(".collab-panel__name")?.textContent)
    expect(names).toEqual(["Version 2026-03-04 05:06", "Submitted"])
    expect(screen.getByTitle("Submitted — Anonymous")).toBeTruthy()
  })

  it("before the room has synced, Save and Enter save nothing and keep the typed label", async () => {
    const session = new CollabSession()
    renderPanel({ session, status: "connecting", ready: false })
    const label = field("Label this version…")
    type(label, "Before the survey")
    await act(async () => fireEvent.click(button("Save")))
    enter(label)
    expect(session.listLabels()).toEqual([])
    expect(label.value).toBe("Before the survey")
  })

  it("Restore brings the version's text back after saving the current draft", () => {
    const session = new CollabSession()
    const text = session.openFile("main.tex", "first draft")
    session.addLabel("Draft one", "Ada")
    act(() => void text.insert(text.length, ", edited"))
    renderPanel({ session })
    fireEvent.click(button("Restore"))
    expect(text.toString()).toBe("first draft")
    expect(session.listLabels().map((l) => [l.name, l.author, l.files["main.tex"]])).toEqual([
      ["Draft one", "Ada", "first draft"],
      ["Before restore — Draft one", "Ada", "first draft, edited"],
    ])
    expect(screen.getByText("Before restore — Draft one")).toBeTruthy()
  })
})

describe("participants and comments", () => {
  const twoAdas = [
    { clientId: 7, name: "Grace", color: "#db2777" },
    { clientId: 3, name: "Ada", color: "#16a34a" },
    { clientId: 5, name: "Ada", color: "#9333ea" },
  ]

  it("marks the first participant with the user's name as the user, and comments take that colour", async () => {
    const session = new CollabSession()
    session.openFile("main.tex", "Quokkas smile.")
    renderPanel({ session, participants: twoAdas }, { getAnchor: () => ({ path: "main.tex", index: 8 }) })
    expect(screen.getByText("In this session (3)")).toBeTruthy()
    const chips = screen.getAllByRole("listitem").slice(0, 3)
    expect(chips.map((chip) => chip.textContent)).toEqual(["Grace", "Ada(you)", "Ada"])

    type(field("Comment at the cursor…"), "Which quokkas?")
    await act(async () => fireEvent.click(button("Add")))
    expect(session.listComments("main.tex")).toMatchObject([
      { author: "Ada", color: "#16a34a", text: "Which quokkas?", index: 8 },
    ])
    expect(field("Comment at the cursor…").value).toBe("")
  })

  it("a user not present yet comments in the accent colour", () => {
    const session = new CollabSession()
    session.openFile("main.tex", "Quokkas smile.")
    renderPanel({ session })
    type(field("Comment at the cursor…"), "Hm")
    enter(field("Comment at the cursor…"))
    expect(session.listComments("main.tex")[0].color).toBe("var(--accent)")
  })

  it.each([
    ["without a cursor in the file", true, null],
    ["before the room has synced, with no shared text for the file", false, { path: "main.tex", index: 0 }],
  ])("%s, adding does nothing and keeps the typed comment", async (_, shared, anchor) => {
    const session = new CollabSession()
    if (shared) session.openFile("main.tex", "Quokkas smile.")
    renderPanel({ session, ready: shared }, { getAnchor: () => anchor })
    type(field("Comment at the cursor…"), "Later")
    await act(async () => fireEvent.click(button("Add")))
    expect(session.listComments()).toEqual([])
    expect(field("Comment at the cursor…").value).toBe("Later")
  })

  it("a comment jumps to its anchor, resolves, reopens and is deleted; one on deleted text is orphaned", () => {
    vi.useFakeTimers({ toFake: ["Date"] })
    const session = new CollabSession()
    const text = session.openFile("main.tex", "Quokkas smile. Wombats dig.")
    session.addComment("main.tex", 15, "Wombats?", "Grace", "#db2777")
    vi.advanceTimersByTime(1000)
    session.addComment("main.tex", 0, "Quokkas?", "Grace", "#db2777")
    session.openFile("notes.md", "elsewhere")
    session.addComment("notes.md", 0, "Not here", "Grace", "#db2777")
    const { onJump } = renderPanel({ session })
    expect(screen.getByText("Comments — main.tex")).toBeTruthy()

    const comments = () => screen.getAllByRole("listitem", { name: "Comment by Grace" })
    expect(comments().map((c) => c.querySelector(".collab-comment__text")?.textContent)).toEqual([
      "Wombats?",
      "Quokkas?",
    ])
    act(() => void text.insert(0, "Yes. "))
    fireEvent.click(within(comments()[0]).getByRole("button", { name: "Jump" }))
    expect(onJump).toHaveBeenCalledWith("main.tex", 20)

    fireEvent.click(within(comments()[0]).getByRole("button", { name: "Resolve" }))
    expect(comments()[0].className).toContain("collab-comment--resolved")
    fireEvent.click(within(comments()[0]).getByRole("button", { name: "Reopen" }))
    expect(session.listComments("main.tex")[0].resolved).toBe(false)

    act(() => void text.delete(0, text.length))
    expect(within(comments()[1]).getByTitle("The anchored text was deleted").textContent).toBe("orphaned")
    fireEvent.click(within(comments()[1]).getByRole("button", { name: "Delete comment" }))
    expect(comments()).toHaveLength(1)
  })

  it("in the continuous view a comment goes into the chapter the cursor is in, and every file's comments are listed", async () => {
    const session = new CollabSession()
    session.openFile("main.tex", "\\input{chapters/one}\n")
    session.openFile("chapters/one.tex", "Quokkas smile.\nWombats dig.")
    session.openFile("notes.md", "elsewhere")
    session.addComment("main.tex", 0, "Rename?", "Grace", "#db2777")
    session.addComment("notes.md", 0, "Not shown", "Grace", "#db2777")
    const { onJump } = renderPanel(
      { session },
      {
        shownPaths: ["main.tex", "chapters/one.tex"],
        getAnchor: () => ({ path: "chapters/one.tex", index: 15 }),
      },
    )
    const comments = () => screen.getAllByRole("listitem", { name: /^Comment by / })
    const files = () => comments().map((c) => c.querySelector(".collab-comment__file")?.textContent)
    expect(files()).toEqual(["main.tex"])
    // The list is the manuscript's, not one file's.
    expect(screen.getByRole("heading", { name: "Comments" })).toBeTruthy()

    type(field("Comment at the cursor…"), "Which wombats?")
    await act(async () => fireEvent.click(button("Add")))
    expect(session.listComments("chapters/one.tex")).toMatchObject([{ text: "Which wombats?", index: 15 }])
    expect(files()).toEqual(["main.tex", "one.tex"])
    fireEvent.click(within(comments()[1]).getByRole("button", { name: "Jump" }))
    expect(onJump).toHaveBeenCalledWith("chapters/one.tex", 15)
  })

  it("without an active file there is nothing to comment on", () => {
    renderPanel({ session: new CollabSession() }, { activePath: null, shownPaths: [] })
    expect(screen.getByText("Comments")).toBeTruthy()
    expect(screen.getByText("Open a file to comment on it.")).toBeTruthy()
    expect(screen.queryByPlaceholderText("Comment at the cursor…")).toBeNull()
  })
})

it("Escape and the close button close the panel", () => {
  const { onClose } = renderPanel({ status: "off" })
  fireEvent.keyDown(window, { key: "Escape" })
  fireEvent.click(button("Close collaboration panel"))
  expect(onClose).toHaveBeenCalledTimes(2)
})
