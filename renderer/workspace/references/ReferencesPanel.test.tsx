import { afterEach, describe, expect, it, vi } from "vitest"
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react"
import type { EngineClient } from "../../core/engine/engineClient"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import { forgetStoredPdf, rememberStoredPdf } from "../../library/storedPdfPaths"
import type { NamedBibliography } from "../manuscript/manuscriptLines"
import { ReferencesPanel } from "./ReferencesPanel"

afterEach(cleanup)

const reference = (paper_id: string, title: string, extra: Record<string, unknown> = {}) => ({
  paper_id,
  title,
  authors: ["Ada Lovelace"],
  year: 2021,
  ...extra,
})

// An engine with two library papers, the first linked to manuscript m1; the second has no stored key.
function fakeEngine() {
  const linked = new Set(["p1"])
  const engine = {
    references: {
      list: vi.fn(async () => [
        reference("p1", "Quokka smiles", { citekey: "lovelace2021" }),
        reference("p2", "Quokka sleep"),
      ]),
    },
    manuscripts: {
      evidence: vi.fn(async () => ({
        papers: [...linked].map((id) => ({
          paper:
            id === "p1"
              ? { paper_id: id, title: "Quokka smiles", year: 2021, citekey: "lovelace2021" }
              : { paper_id: id, title: "Quokka sleep", year: null, citekey: null },
        })),
      })),
      linkPaper: vi.fn(async (_id: string, paperId: string) => void linked.add(paperId)),
      syncBibliography: vi.fn(async (_id: string, relPath?: string) => ({
        rel_path: relPath ?? "references.bib",
        entries: linked.size,
      })),
    },
    citations: {
      metadata: vi.fn(async () => ({ citekey_candidates: ["lovelace2021sleep", "sleep"] })),
      suggest: vi.fn(async () => ({
        suggestions: [
          { paper_id: "p2", citekey: null, title: "Quokka sleep", strength: "related", why: "Shares the terms quokka" },
          {
            paper_id: "p1",
            citekey: "lovelace2021",
            title: "Quokka smiles",
            strength: "strong",
            why: "Shares the terms smile",
          },
        ],
      })),
    },
  }
  return { engine, client: engine as unknown as EngineClient }
}

function renderPanel(
  manuscriptId: string | null,
  text = "Why do quokkas smile?",
  bibliography: NamedBibliography | null = null,
) {
  const { engine, client } = fakeEngine()
  const onCite = vi.fn()
  render(
    <TestEngineProvider client={client}>
      <ReferencesPanel
        manuscriptId={manuscriptId}
        hasManuscriptText={text.trim() !== ""}
        getManuscriptText={() => text}
        getBibliographyFile={() => bibliography}
        onCite={onCite}
      />
    </TestEngineProvider>,
  )
  return { engine, onCite }
}

const searchLibrary = (text: string) =>
  fireEvent.change(screen.getByLabelText("Search your library to cite…"), { target: { value: text } })

describe("ReferencesPanel", () => {
  it("adding a paper links it and rewrites references.bib; a linked reference is cited by its key, else the engine's first", async () => {
    const { engine, onCite } = renderPanel("m1")
    const bibliography = screen.getByLabelText("Bibliography")
    fireEvent.click(await within(bibliography).findByLabelText("Cite Quokka smiles"))
    expect(onCite).toHaveBeenCalledWith("lovelace2021")

    const synced = vi.fn()
    window.addEventListener("fenk:bib-synced", (event) => synced((event as CustomEvent).detail))
    searchLibrary("quokka")
    expect(await screen.findByLabelText("In this manuscript's bibliography")).toBeTruthy()
    fireEvent.click(screen.getByLabelText("Add Quokka sleep to this manuscript"))
    await screen.findByText("references.bib — 2 entries")
    expect(engine.manuscripts.linkPaper).toHaveBeenCalledWith("m1", "p2")
    expect(synced).toHaveBeenCalledWith({ relPath: "references.bib" })

    fireEvent.click(await within(bibliography).findByLabelText("Cite Quokka sleep"))
    await waitFor(() => expect(onCite).toHaveBeenLastCalledWith("lovelace2021sleep"))
    expect(engine.citations.metadata).toHaveBeenCalledWith("p2")
  })

  it("suggests citations, a keyless one shown by its paper id without a cite action; without a manuscript only the library and suggestions remain", async () => {
    const { engine, onCite } = renderPanel(null)
    fireEvent.click(screen.getByText("Suggest citations"))
    const cards = (await screen.findAllByText(/^Shares the terms/)).map((why) => why.closest("article")!)
    expect(engine.citations.suggest).toHaveBeenCalledWith({ manuscript_text: "Why do quokkas smile?", top_k: 5 })
    expect(within(cards[0]).getByText("p2")).toBeTruthy()
    expect(within(cards[0]).queryByText("+ cite")).toBeNull()
    fireEvent.click(within(cards[1]).getByText("+ cite"))
    expect(onCite).toHaveBeenLastCalledWith("lovelace2021")

    // Without a manuscript: no bibliography and nothing to add, but the library is searchable.
    expect(screen.queryByLabelText("Bibliography")).toBeNull()
    searchLibrary("sleep")
    await screen.findByText("Quokka sleep", { selector: ".references-panel__title" })
    expect(screen.queryByLabelText(/^Add .* to this manuscript$/)).toBeNull()
  })

  it("a PDF stored or attached for a paper shows in the list before the engine's list says so", async () => {
    renderPanel(null)
    searchLibrary("quokka")
    await screen.findByText("Quokka sleep", { selector: ".references-panel__title" })
    expect(screen.queryByLabelText("PDF attached")).toBeNull()
    act(() => rememberStoredPdf("p2", "/store/p2/sleep.pdf"))
    const row = screen.getByText("Quokka sleep", { selector: ".references-panel__title" }).closest("li")!
    expect(within(row).getByLabelText("PDF attached")).toBeTruthy()
    forgetStoredPdf("p2")
  })

  it("keeps in step the bibliography file the manuscript names, and says so of one outside its folder", async () => {
    const { engine } = renderPanel("m1", "text", { path: "References/references.bib" })
    fireEvent.click(await screen.findByText("Sync references.bib"))
    await screen.findByText("References/references.bib — 1 entry")
    expect(engine.manuscripts.syncBibliography).toHaveBeenCalledWith("m1", "References/references.bib")

    // The button names the file it writes.
    cleanup()
    const thesis = renderPanel("m1", "text", { path: "lit/thesis.bib" })
    fireEvent.click(await screen.findByText("Sync thesis.bib"))
    expect(screen.getByTitle("Rewrite thesis.bib from these references")).toBeTruthy()
    await waitFor(() => expect(thesis.engine.manuscripts.syncBibliography).toHaveBeenCalledWith("m1", "lit/thesis.bib"))

    cleanup()
    const outside = renderPanel("m1", "text", { outside: "../shared/all.bib" })
    fireEvent.click(await screen.findByText("Sync references.bib"))
    await screen.findByText("references.bib sync failed: ../shared/all.bib lies outside the project folder")
    expect(outside.engine.manuscripts.syncBibliography).not.toHaveBeenCalled()
  })

  it("lists a paper linked to the manuscript from the Library, with the file that sync wrote", async () => {
    const { engine } = renderPanel("m1")
    const bibliography = screen.getByLabelText("Bibliography")
    await within(bibliography).findByLabelText("Cite Quokka smiles")
    await engine.manuscripts.linkPaper("m1", "p2")
    const synced = (detail: object) => window.dispatchEvent(new CustomEvent("fenk:bib-synced", { detail }))
    act(() => synced({ relPath: "other.bib", manuscriptId: "m2", entries: 5 }))
    act(() => synced({ relPath: "sample-base.bib", manuscriptId: "m1", entries: 3 }))
    expect(await within(bibliography).findByLabelText("Cite Quokka sleep")).toBeTruthy()
    expect(within(bibliography).getByText("sample-base.bib — 3 entries")).toBeTruthy()
    expect(engine.manuscripts.evidence).toHaveBeenCalledTimes(2)
  })

  it("keeps Suggest citations disabled while the manuscript has no text", () => {
    renderPanel("m1", "  ")
    expect(screen.getByText("Suggest citations").closest("button")!.disabled).toBe(true)
  })
})
