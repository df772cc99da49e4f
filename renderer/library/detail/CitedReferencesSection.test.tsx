import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import type { EngineClient, EngineRecord } from "../../core/engine/engineClient"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import { CitedReferencesSection } from "./CitedReferencesSection"

afterEach(cleanup)

// The first render of a file can be slow on a busy machine; this bounds the wait, it does not time anything.
const LOADED = { timeout: 5000 }

const WORKS = [
  { openalex_id: "W1", title: "Attention Is All You Need", year: 2017, cited_by_count: 120000 },
  { openalex_id: null, doi: null, title: null, position: 2 },
]

function deferred() {
  let resolve!: (known?: boolean) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<boolean>((yes, no) => ((resolve = (known = false) => yes(known)), (reject = no)))
  return { promise, resolve, reject }
}

async function openSection(
  onSaveCited: (work: EngineRecord) => Promise<boolean>,
  inLibrary: (work: EngineRecord) => boolean = () => false,
) {
  const client = { references: { citations: async () => WORKS, fetchCitations: async () => [] } }
  render(
    <TestEngineProvider client={client as unknown as EngineClient}>
      <CitedReferencesSection paperId="p1" onSaveCited={onSaveCited} inLibrary={inLibrary} />
    </TestEngineProvider>,
  )
  fireEvent.click(screen.getByRole("button", { name: /Cited references/ }))
  await screen.findByText("2 cited works", undefined, LOADED)
  return screen.getByText("Attention Is All You Need").closest("li")!
}

it("marks a cited work saved only once the save succeeded", async () => {
  const save = deferred()
  const row = await openSection(() => save.promise)
  fireEvent.click(within(row).getByRole("button", { name: "+ Save" }))
  expect(within(row).queryByText("saved ✓")).toBeNull()
  await act(async () => save.resolve())
  expect(within(row).getByText("saved ✓")).toBeTruthy()
})

it("a work the library holds reads as in library, before a save and after one the engine found it for", async () => {
  const held = await openSection(
    async () => true,
    (work: EngineRecord) => work.openalex_id === "W1",
  )
  expect(within(held).getByText("in library ✓")).toBeTruthy()
  expect(within(held).queryByRole("button", { name: "+ Save" })).toBeNull()
  cleanup()
  const save = deferred()
  const row = await openSection(() => save.promise)
  fireEvent.click(within(row).getByRole("button", { name: "+ Save" }))
  await act(async () => save.resolve(true))
  expect(within(row).getByText("in library ✓")).toBeTruthy()
})

it("a failed save shows why and offers the button again", async () => {
  const save = deferred()
  const row = await openSection(() => save.promise)
  fireEvent.click(within(row).getByRole("button", { name: "+ Save" }))
  await act(async () => save.reject(new Error("paper_id must use only letters, digits, '.', '_' and '-'")))
  expect(within(row).queryByText("saved ✓")).toBeNull()
  expect(within(row).getByRole("alert").textContent).toContain("paper_id must use only letters")
  expect(within(row).getByRole("button", { name: "+ Save" })).toBeTruthy()
})

it("a work without title or ids reads as untitled and cannot be saved", async () => {
  await openSection(async () => false)
  const row = screen.getByText("Untitled work").closest("li")!
  const button = within(row).getByRole("button", { name: "+ Save" }) as HTMLButtonElement
  expect([button.disabled, button.title]).toEqual([true, "No metadata to save"])
})

it("an empty stored list is fetched from the catalogue once per opening", async () => {
  let fetches = 0
  const client = {
    references: { citations: async () => [], fetchCitations: async () => (fetches++, []) },
  }
  render(
    <TestEngineProvider client={client as unknown as EngineClient}>
      <CitedReferencesSection paperId="p1" onSaveCited={async () => false} inLibrary={() => false} />
    </TestEngineProvider>,
  )
  const header = screen.getByRole("button", { name: /Cited references/ })
  fireEvent.click(header)
  await waitFor(() => expect(fetches).toBe(1), LOADED)
  await screen.findByText("No cited works found for this paper.")
  expect(fetches).toBe(1) // An empty answer does not ask again.
  fireEvent.click(header)
  fireEvent.click(header)
  await waitFor(() => expect(fetches).toBe(2))
})
