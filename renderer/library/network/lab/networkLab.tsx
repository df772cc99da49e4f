// A page that shows the citation network alone, for the browser tests and the frame-rate benchmark; never shipped.
// `?nodes=N&edges=M` shows a made-up network of that size instead of the small fixture.
import { StrictMode, useCallback, useState } from "react"
import { createRoot } from "react-dom/client"
import "../../../core/tokens.css"
import "../../../core/kit/kit.css"
import type { CommonCitation } from "../../common/citationDisplay"
import type { SaveState } from "../../common/useSaveMarks"
import { CitationNetwork } from "../CitationNetwork"
import { syntheticCitations } from "./syntheticCitations"

const work = (key: string, fields: Partial<CommonCitation>): CommonCitation => ({
  key,
  title: null,
  authors: [],
  year: null,
  venue: null,
  doi: null,
  openalex_id: null,
  cited_by_count: null,
  citing_paper_ids: [],
  citing_paper_titles: [],
  in_local_library: false,
  ...fields,
})

// One journal article (the only teal node), one preprint and one work without a title, which is never drawn.
const FIXTURE: CommonCitation[] = [
  work("lovelace", {
    title: "Notes on the Analytical Engine",
    authors: ["Ada Lovelace"],
    year: 1843,
    venue: "Journal of Scientific Memoirs",
    doi: "doi:10.1000/ae1843",
    cited_by_count: 120,
    citing_paper_ids: ["p-turing", "p-hopper", "p-shannon"],
    citing_paper_titles: ["Computing Machinery and Intelligence", "The Education of a Computer", ""],
  }),
  work("knuth", {
    title: "Structured Programming with go to Statements",
    venue: "arXiv preprint",
    citing_paper_ids: ["p-turing", "p-hopper"],
    citing_paper_titles: ["Computing Machinery and Intelligence", "The Education of a Computer"],
  }),
  work("untitled", { title: "  ", citing_paper_ids: ["p-turing", "p-ghost"] }),
]

/// `relayout` lays the same citations out again from where they are, as the view's Refresh does.
type LabRecord = { saved: string[]; opened: string[]; citations: number; relayout: () => void }
const lab: LabRecord = ((window as unknown as { __networkLab: LabRecord }).__networkLab = {
  saved: [],
  opened: [],
  citations: 0,
  relayout: () => {},
})

function NetworkLab() {
  const [citations, setCitations] = useState(() => {
    const params = new URLSearchParams(location.search)
    const nodes = Number(params.get("nodes"))
    return nodes > 0 ? syntheticCitations(nodes, Number(params.get("edges")) || nodes * 2) : FIXTURE
  })
  lab.citations = citations.length
  lab.relayout = () => setCitations((was) => [...was])
  const [saveStates, setSaveStates] = useState<ReadonlyMap<string, SaveState>>(new Map())
  const save = useCallback((citation: CommonCitation) => {
    lab.saved.push(citation.key)
    setSaveStates((states) => new Map(states).set(citation.key, { kind: "saved" }))
  }, [])
  return (
    <div style={{ position: "fixed", inset: 0, display: "flex" }}>
      <CitationNetwork
        citations={citations}
        saveStates={saveStates}
        onSaveCited={save}
        onOpenPaper={(id) => lab.opened.push(id)}
      />
    </div>
  )
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <NetworkLab />
  </StrictMode>,
)
