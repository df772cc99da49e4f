// The common citations as a force-directed network: the user's papers and the works they cite in common. This
// module is its own chunk; d3-force and the pixi.js scene load only once it mounts.
import { useMemo } from "react"
import type { CommonCitation } from "../common/citationDisplay"
import { buildCitationGraph } from "./citationGraph"
import { NetworkLegend } from "./NetworkLegend"
import { NetworkSelectionCard } from "./NetworkSelectionCard"
import { useCitationNetwork } from "./useCitationNetwork"
import "./network.css"

export type CitationNetworkProps = {
  citations: readonly CommonCitation[]
  savedKeys: ReadonlySet<string>
  onSaveCited: (citation: CommonCitation) => void
  onOpenPaper: (paperId: string) => void
}

export function CitationNetwork({ citations, savedKeys, onSaveCited, onOpenPaper }: CitationNetworkProps) {
  const graph = useMemo(() => buildCitationGraph(citations), [citations])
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
          savedKeys={savedKeys}
          onSaveCited={onSaveCited}
          onOpenPaper={onOpenPaper}
          onDismiss={() => setSelected(null)}
        />
      )}
    </div>
  )
}
