// The common citations as a force-directed network: the user's papers and the works they cite in common. This
// module is its own chunk; d3-force and the pixi.js scene load only once it mounts.
import { useMemo } from "react"
import type { CommonCitation } from "../common/citationDisplay"
import type { SaveState } from "../common/useSaveMarks"
import { buildCitationGraph } from "./citationGraph"
import { NetworkLegend } from "./NetworkLegend"
import { NetworkSelectionCard } from "./NetworkSelectionCard"
import { useCitationNetwork } from "./useCitationNetwork"
import "./network.css"

export type CitationNetworkProps = {
  citations: readonly CommonCitation[]
  saveStates: ReadonlyMap<string, SaveState>
  onSaveCited: (citation: CommonCitation) => void
  onOpenPaper: (paperId: string) => void
}

export function CitationNetwork({ citations, saveStates, onSaveCited, onOpenPaper }: CitationNetworkProps) {
  const graph = useMemo(() => buildCitationGraph(citations), [citations])
  // Drawn in the saved colour only once the library has them.
  const savedKeys = useMemo(
    () => new Set([...saveStates].flatMap(([key, state]) => (state.kind === "saved" ? [key] : []))),
    [saveStates],
  )
  const { mountRef, selected, setSelected, ready, error } = useCitationNetwork({ graph, savedKeys })
  return (
    <div className="citation-network">
      <div ref={mountRef} className="citation-network__canvas" role="img" aria-label="Citation network" />
      {!ready && (
        <div className={"citation-network__message" + (error ? " citation-network__message--error" : "")}>
          {error ?? "Laying out the network…"}
        </div>
      )}
      <NetworkLegend />
      {selected && (
        <NetworkSelectionCard
          node={selected}
          saveStates={saveStates}
          onSaveCited={onSaveCited}
          onOpenPaper={onOpenPaper}
          onDismiss={() => setSelected(null)}
        />
      )}
    </div>
  )
}
