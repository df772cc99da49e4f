import { act, cleanup, render, screen, waitFor } from "@testing-library/react"
import { afterEach, beforeEach, expect, it } from "vitest"
import type { EngineClient } from "../core/engine/engineClient"
import { ImportQueueProvider, useImportQueue, type ImportQueue } from "../library/ImportQueueProvider"
import { installFakeBridge, type FakeBridge } from "../test-support/fakeBridge"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import { ImportTray } from "./ImportTray"

// PDFs wait in the engine until released; their indexing jobs report `jobStatus`.
let pending: (() => void)[]
let jobStatus: string
const client = {
  references: {
    importPdf: ({ file_path }: { file_path: string }) =>
      new Promise((resolve) =>
        pending.push(() => resolve({ paper: { paper_id: file_path, doi: "10.1/x" }, already_in_library: false })),
      ),
    importFile: async () => ({
      added: 2,
      already_in_library: 1,
      imported: [
        { paper_id: "a", citekey: "dempster1977maximum" },
        { paper_id: "b", citekey: "smith2020graph", file_key: "smith2020" },
        { paper_id: "c" },
        { paper_id: "a", citekey: "dempster1977maximum", repeated_key: "dempster1977maximum" },
      ],
      skipped_count: 2,
      skipped: ["line 9: the entry has no closing brace", "line 20: @set groups entries; it is not a work"],
      warnings: ["line 30: the record has no end line (read anyway)"],
    }),
    citations: async () => [{}],
  },
  indexing: { paper: async () => ({ id: "job", status: "queued" }) },
  jobs: { get: async () => ({ id: "job", status: jobStatus }) },
} as unknown as EngineClient

let bridge: FakeBridge
let queue: ImportQueue
function Grab() {
  queue = useImportQueue()
  return null
}

const tray = (activeTab: string) => (
  <TestEngineProvider client={client}>
    <ImportQueueProvider>
      <Grab />
      <ImportTray activeTab={activeTab} />
    </ImportQueueProvider>
  </TestEngineProvider>
)
let rerender: (ui: ReturnType<typeof tray>) => void

beforeEach(() => {
  pending = []
  jobStatus = "queued"
  bridge = installFakeBridge({ library_store_pdf: ({ paperId }) => ({ path: `/store/${paperId}` }) })
  rerender = render(tray("library")).rerender
})
afterEach(() => {
  cleanup()
  bridge.uninstall()
})

const release = async () => {
  await act(async () => pending.shift()?.())
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)))
}

it("lists the files with cancel buttons for those not yet imported, and cancels a waiting one", async () => {
  act(() => queue.start(["/a/one.pdf", "/a/two.pdf"]))
  expect(screen.getByText("Importing 2 files")).toBeTruthy()
  // A small spinner follows the summary while work runs.
  expect(screen.getByText("Importing 2 files").querySelector(".import-tray__spinner")).toBeTruthy()
  act(() => screen.getByRole("button", { name: "Cancel importing two.pdf" }).click())
  expect(screen.getByText("Cancelled")).toBeTruthy()
  await release()
  expect(screen.getByText("Analyzing 1 on this computer")).toBeTruthy()
  expect(screen.queryByRole("button", { name: /^Cancel importing/ })).toBeNull()
  expect(bridge.fake.callsOf("library_store_pdf")).toEqual([{ paperId: "/a/one.pdf", sourcePath: "/a/one.pdf" }])
})

it("a tray hidden during analysis opens expanded again for the next run once the queue emptied", async () => {
  act(() => queue.start(["/a/one.pdf"]))
  await release()
  act(() => screen.getByRole("button", { name: "Hide — analysis continues in the background" }).click())
  expect(screen.queryByRole("list")).toBeNull()
  expect(screen.queryByRole("button", { name: "Dismiss import progress" })).toBeNull()

  jobStatus = "completed"
  await waitFor(() => screen.getByText("1 PDF ready to search"), { timeout: 2500 })
  expect(screen.getByText("1 PDF ready to search").querySelector(".import-tray__spinner")).toBeNull()
  act(() => screen.getByRole("button", { name: "Dismiss import progress" }).click())
  // It slides out the way it came in, showing what it last showed, and is gone once the slide has run.
  const leaving = screen.getByLabelText("Import progress")
  expect(leaving.className).not.toContain("import-tray--shown")
  expect(leaving.textContent).toContain("1 PDF ready to search")
  await waitFor(() => expect(screen.queryByLabelText("Import progress")).toBeNull())

  act(() => queue.start(["/a/two.pdf"]))
  expect(screen.getByRole("list")).toBeTruthy()
  expect(screen.getByText("two.pdf")).toBeTruthy()
})

it("a failed file shows its reason, and the retry hint when it has a paper", () => {
  act(() => queue.trackIndex({ id: "j", status: "failed", detail: "the PDF could not be read" }, "p1", "Scan"))
  expect(screen.getByText("1 failed")).toBeTruthy()
  expect(screen.getByText("the PDF could not be read")).toBeTruthy()
  expect(screen.getByText("Open the Library to retry from each reference.")).toBeTruthy()
})

it("a list's row says what it added and knew, and how many entries were skipped, whose reasons and notes open on demand", async () => {
  await act(async () => queue.start([new File(["@article{…}"], "refs.bib")]))
  await waitFor(() => screen.getByText("Imported 1"))
  expect(screen.getByText("2 added · 1 already in library")).toBeTruthy()
  const toggle = screen.getByRole("button", { name: "2 skipped · 1 note" })
  expect(screen.queryByText("line 9: the entry has no closing brace")).toBeNull()
  act(() => toggle.click())
  expect(toggle.getAttribute("aria-expanded")).toBe("true")
  expect(screen.getByText("line 9: the entry has no closing brace")).toBeTruthy()
  expect(screen.getByText("line 20: @set groups entries; it is not a work")).toBeTruthy()
  expect(screen.getByText("line 30: the record has no end line (read anyway)")).toBeTruthy()
})

it("names each key of a list that another paper had, with the key its paper got instead, and each it repeats, without a click", async () => {
  await act(async () => queue.start([new File(["@article{…}"], "refs.bib")]))
  await waitFor(() => screen.getByText("Imported 1"))
  expect(screen.getByText("smith2020 is another paper's key: imported as smith2020graph")).toBeTruthy()
  expect(screen.getByText("dempster1977maximum appears twice in the file: merged")).toBeTruthy()
})

it("folds to its pill when another tab is opened, and stays folded back on the first until asked", async () => {
  act(() => queue.start(["/a/one.pdf"]))
  expect(screen.getByRole("list")).toBeTruthy()
  rerender(tray("reader:one"))
  expect(screen.queryByRole("list")).toBeNull()
  expect(screen.getByRole("status", { name: "Import progress" })).toBeTruthy()
  rerender(tray("library"))
  expect(screen.queryByRole("list")).toBeNull()
  act(() => screen.getAllByRole("button", { name: "Show import details" })[0].click())
  expect(screen.getByRole("list")).toBeTruthy()
})
