import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react"
import { EngineError } from "../../core/engine/engineError"
import { noteCatalogueReply } from "../catalogueReach"
import { afterEach, describe, expect, it, vi } from "vitest"
import type { EngineClient, EngineRecord } from "../../core/engine/engineClient"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import type { CitationNetworkProps } from "../network/CitationNetwork"
import type { EngineCitedWork } from "./citationDisplay"
import { CommonCitationsView } from "./CommonCitationsView"

// The network stands for itself here: a button per action it hands back to the view.
vi.mock("../network/CitationNetwork", () => ({
  CitationNetwork: ({ citations, onOpenPaper }: CitationNetworkProps) => (
    <button type="button" onClick={() => onOpenPaper(citations[0].citing_paper_ids[0])}>
      network of {citations.length}
    </button>
  ),
}))

afterEach(cleanup)

// The first render of a file can be slow on a busy machine; this bounds the wait, it does not time anything.
const SHOWN = { timeout: 5000 }

type Reply = Promise<EngineRecord[]>
type Body = { min_count: number; paper_ids: string[] | null }

function renderView({
  common,
  scope = null,
  members = {},
  onClose = () => {},
  save = async () => false,
  catalogues = true,
}: {
  common: (body: Body) => Reply
  scope?: string | null
  members?: Record<string, string[]>
  onClose?: () => void
  save?: (work: EngineCitedWork) => Promise<boolean>
  catalogues?: boolean
}) {
  const ask = vi.fn(common)
  const onSaveCited = vi.fn(save)
  const client = {
    citations: { common: ask },
    capabilities: async () => ({ network_catalogs: catalogues }),
  } as unknown as EngineClient
  const view = (scopeNow: string | null) => (
    <TestEngineProvider client={client}>
      <CommonCitationsView
        collections={Object.keys(members)}
        scope={scopeNow}
        onScopeChange={() => {}}
        memberIdsOf={(name) => members[name] ?? []}
        onSaveCited={onSaveCited}
        onClose={onClose}
      />
    </TestEngineProvider>
  )
  const { rerender } = render(view(scope))
  return { ask, onSaveCited, setScope: (next: string | null) => rerender(view(next)) }
}

const never = (): Reply => new Promise(() => {})
const citation = (key: string, more: Record<string, unknown> = {}) => ({
  key,
  title: `Work ${key}`,
  authors: [],
  citing_paper_ids: ["p1", "p2"],
  citing_paper_titles: ["Paper one", "Paper two"],
  in_local_library: false,
  ...more,
})

// Role queries over a whole rendered list are slow on a busy machine: the bound is generous, nothing is timed.
describe("common citations view", { timeout: 20000 }, () => {
  it.each([
    {
      name: "a run in progress shows the loading line and no empty state",
      common: never,
      shows: ["Grouping your papers' citations"],
      asked: [null],
      noEmptyState: true,
    },
    {
      name: "a failed run shows the engine's reason",
      common: () => Promise.reject(new Error("database is locked")),
      shows: ["database is locked"],
      asked: [null],
    },
    {
      name: "a library without shared works shows the empty state that asks for cited works",
      common: async () => [citation("blank", { title: "  " })],
      shows: [
        "No common citations yet",
        "Open two or more papers cited references section first. Works they cite in common will show up here.",
      ],
      asked: [null],
    },
    {
      name: "with the online catalogues off, the empty state says so and where to look, naming no variable",
      common: async () => [],
      catalogues: false,
      shows: [
        "No common citations yet",
        "The online catalogues are off, so the works your papers cite cannot be fetched; Settings › About shows whether they are on.",
      ],
      asked: [null],
    },
    {
      name: "offline, the empty state says the catalogues could not be reached and why",
      common: async () => [],
      unreachable: "could not reach OpenAlex: Couldn't resolve host name",
      shows: [
        "The online catalogues could not be reached (could not reach OpenAlex: Couldn't resolve host name), so the works your papers cite are not known yet. Refresh once you are online.",
      ],
      asked: [null],
    },
    {
      name: "a collection of one paper is asked about and explains it needs two",
      common: async () => [],
      scope: "Reading",
      members: { Reading: ["p1"] },
      shows: [
        "No common citations in “Reading” yet",
        "This collection needs at least two papers before they can share citations.",
        "Works cited by two or more papers in “Reading” (1 papers) - this topic's shared foundations.",
      ],
      asked: [["p1"]],
    },
    {
      name: "an empty collection gives its empty state without asking the engine",
      common: never,
      scope: "Reading",
      members: { Reading: [] },
      shows: [
        "No common citations in “Reading” yet",
        "This collection needs at least two papers before they can share citations.",
      ],
      asked: [],
    },
  ])("$name", async ({ common, scope, members, shows, asked, noEmptyState, catalogues, unreachable }) => {
    noteCatalogueReply(unreachable ? new EngineError("http", unreachable, 503) : undefined)
    const { ask } = renderView({ common, scope, members, catalogues })
    for (const text of shows) await screen.findByText(text, undefined, SHOWN)
    expect(ask.mock.calls.map(([body]) => body.paper_ids)).toEqual(asked)
    if (noEmptyState) expect(screen.queryByText(/^No common citations/)).toBeNull()
  })

  it("shows three citing papers until the row is expanded, and saves a work once", async () => {
    const citing = ["A", "B", "C", "D", "E"].map((letter) => `Citing ${letter}`)
    let finishSave!: () => void
    const { onSaveCited } = renderView({
      save: () => new Promise<boolean>((resolve) => (finishSave = () => resolve(false))),
      common: async () => [
        citation("W1", {
          doi: "https://doi.org/10.1/x",
          citing_paper_ids: ["p1", "p2", "p3", "p4", "p5"],
          citing_paper_titles: citing,
        }),
        citation("W2", { in_local_library: true }),
      ],
    })
    const row = await screen.findByRole("listitem", { name: "Work W1" }, SHOWN)
    expect(within(row).getByText("cited by 5 of your papers")).toBeTruthy()
    const shownTitles = () =>
      within(row)
        .queryAllByText(/^Citing /)
        .map((item) => item.textContent)
    expect(shownTitles()).toEqual(citing.slice(0, 3))
    fireEvent.click(within(row).getByRole("button", { name: "+2 more" }))
    expect(shownTitles()).toEqual(citing)
    fireEvent.click(within(row).getByRole("button", { name: "Show less" }))
    expect(shownTitles()).toHaveLength(3)

    const link = within(row).getByRole("link", { name: "DOI" })
    expect([link.getAttribute("href"), link.title]).toEqual(["https://doi.org/10.1/x", "Open DOI 10.1/x"])

    const saved = screen.getByRole("listitem", { name: "Work W2" })
    expect(within(saved).getByText("in library ✓")).toBeTruthy()
    fireEvent.click(within(row).getByRole("button", { name: "+ Save" }))
    expect(within(row).getByText("Saving…")).toBeTruthy()
    expect(within(row).queryByText("in library ✓")).toBeNull()
    await act(async () => finishSave())
    expect(within(row).getByText("in library ✓")).toBeTruthy()
    expect(onSaveCited).toHaveBeenCalledTimes(1)
    expect(onSaveCited.mock.calls[0][0]).toMatchObject({ citing_paper_id: "", position: 0, title: "Work W1" })
  })

  it("a failed save says why and offers the save again", async () => {
    renderView({
      common: async () => [citation("W1")],
      save: () => Promise.reject(new Error("database is locked")),
    })
    const row = await screen.findByRole("listitem", { name: "Work W1" }, SHOWN)
    fireEvent.click(within(row).getByRole("button", { name: "+ Save" }))
    expect(await within(row).findByText("Couldn’t save: database is locked")).toBeTruthy()
    expect(within(row).queryByText("in library ✓")).toBeNull()
    expect(within(row).getByRole("button", { name: "+ Save" })).toBeTruthy()
  })

  it("keeps the latest scope's reply when an earlier one arrives late", async () => {
    const replies: ((citations: EngineRecord[]) => void)[] = []
    const { ask, setScope } = renderView({
      common: () => new Promise((resolve) => replies.push(resolve)),
      members: { Reading: ["p1", "p2"] },
    })
    setScope("Reading")
    expect(ask.mock.calls.map(([body]) => body.paper_ids)).toEqual([null, ["p1", "p2"]])
    await act(async () => replies[1]([citation("reading")]))
    await act(async () => replies[0]([citation("library")]))
    expect(screen.getByText("Work reading")).toBeTruthy()
    expect(screen.queryByText("Work library")).toBeNull()
    expect(screen.queryByText("Grouping your papers' citations")).toBeNull()
  })

  it("shows the network once the run has finished, and opens a citing paper in the library from it", async () => {
    let reply!: (citations: EngineRecord[]) => void
    const events: string[] = []
    const onSelect = (event: Event) => events.push("select " + (event as CustomEvent).detail.id)
    window.addEventListener("wq:select-paper", onSelect)
    renderView({ common: () => new Promise((resolve) => (reply = resolve)), onClose: () => events.push("close") })
    fireEvent.click(screen.getByRole("radio", { name: "Network" }))
    expect(screen.getByText("Grouping your papers' citations")).toBeTruthy()
    await act(async () => reply([citation("W1")]))
    fireEvent.click(await screen.findByRole("button", { name: "network of 1" }, SHOWN))
    window.removeEventListener("wq:select-paper", onSelect)
    expect(events).toEqual(["close", "select p1"])
  })
})
