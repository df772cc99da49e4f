import { useCallback, useEffect, useRef, useState } from "react"
import type { EngineRecord } from "../../core/engine/engineClient"
import { useEngineClient } from "../../core/engine/useEngineClient"
import { useNotify } from "../../core/shell/Notifications"
import type { EngineManuscript } from "../../plan/manuscriptRecords"
import type { CiteResult } from "../citeIntoManuscript"
import { citedWorkToPaper, stripMarkup, type LibraryPaper } from "../../core/engine/libraryPaper"
import { useBibtexExport } from "../useBibtexExport"
import { useCiteIntoManuscript } from "../useCiteIntoManuscript"
import { invalidatePaperDetail, usePaperDetail } from "../usePaperDetail"
import { AbstractSection } from "./AbstractSection"
import { AttachmentsSection } from "./AttachmentsSection"
import { CitedReferencesSection } from "./CitedReferencesSection"
import { CollectionsSection } from "./CollectionsSection"
import { ReferenceActionBar } from "./ReferenceActionBar"
import { ReferenceFacts } from "./ReferenceFacts"
import { useCitationMetadata } from "./useCitationMetadata"
import { usePdfAttach, type TrackIndex } from "./usePdfAttach"
import "./detail.css"

export type PaperDetailPaneProps = {
  paper: LibraryPaper
  collections: readonly string[]
  memberships: readonly string[]
  onToggleMembership: (name: string) => void
  onCreateCollection: (name: string) => void
  /** Library ids plus the ids being saved. */
  saved: ReadonlySet<string>
  /** Only the papers the library really holds. */
  libraryIds: ReadonlySet<string>
  onSave: (paper: LibraryPaper) => void
  onSaveCited: (work: EngineRecord) => Promise<boolean>
  onReload: () => void
  isIndexing: (paperId: string) => boolean
  trackIndex?: TrackIndex
}

/// One library paper in full: identity, actions, abstract, files, collections and the works it cites.
export function PaperDetailPane(props: PaperDetailPaneProps) {
  const { paper, onReload, trackIndex } = props
  const client = useEngineClient()
  const { notifyError } = useNotify()
  const metadata = useCitationMetadata(paper.id)
  const { detail } = usePaperDetail(paper.id)
  const files = detail?.files ?? []
  const textStatus: string | undefined = detail ? (detail.paper?.text_status ?? undefined) : paper.textStatus

  const citeInto = useCiteIntoManuscript()
  const [citeStatus, setCiteStatus] = useState<CiteResult | null>(null)
  const bibtex = useBibtexExport(client)
  const resetExport = useRef(bibtex.reset)
  resetExport.current = bibtex.reset
  const attach = usePdfAttach(trackIndex)
  const shownId = useRef(paper.id)
  shownId.current = paper.id
  useEffect(() => {
    setCiteStatus(null) // Another paper: the last one's statuses no longer apply.
    resetExport.current()
  }, [paper.id])

  const cite = async (manuscript: EngineManuscript) => {
    const id = paper.id
    setCiteStatus({ text: `Adding to “${manuscript.title}”…`, error: false })
    const result = await citeInto([id], manuscript)
    if (shownId.current === id) setCiteStatus(result)
    onReload() // The drafts citing the paper count one more.
  }
  const attachPdf = async () => {
    if (await attach.attach(paper.id, paper.title)) onReload()
  }
  const retryIndexing = async (path: string) => {
    if (!client) return
    try {
      const job = await client.indexing.paper({ paper_id: paper.id, file_path: path, background: true })
      trackIndex?.(job, paper.id, paper.title)
      invalidatePaperDetail(paper.id) // Its status is no longer "failed".
      onReload()
    } catch (failure) {
      notifyError(failure, "Couldn't start indexing")
    }
  }
  const { collections, memberships, onToggleMembership } = props
  const memberOf = memberships.filter((name) => collections.includes(name))
  // The engine says which cited works the library holds, by the rule an import follows; the ids catch one saved
  // since the list came. Not the saved set: it holds ids still being saved.
  const { libraryIds } = props
  const inLibrary = useCallback(
    (work: EngineRecord) => work.in_local_library === true || libraryIds.has(citedWorkToPaper(work).id),
    [libraryIds],
  )

  const citekey = metadata.metadata?.citekeyCandidates[0] ?? null
  const attaching = attach.status === "picking" || props.isIndexing(paper.id)
  return (
    <div className="paper-detail">
      <ReferenceFacts
        paper={paper}
        citekey={citekey}
        resolving={metadata.loading}
        doi={metadata.metadata?.doi ?? (paper.doi || null)}
        otherKeys={otherKeysOf(detail?.paper)}
        fileKey={fileKeyOf(detail?.paper)}
      />
      <ReferenceActionBar
        paper={paper}
        link={linkOf(detail?.paper)}
        saved={props.saved.has(paper.id)}
        onSave={() => props.onSave(paper)}
        onCite={(manuscript) => void cite(manuscript)}
        citeStatus={citeStatus}
        exporting={bibtex.exporting}
        canExport={client !== null}
        onExport={() => void bibtex.run({ paperIds: [paper.id], filename: "reference.bib" })}
        exportStatus={bibtex.status}
      />
      <AbstractSection key={paper.id} abstract={paper.abstract || abstractOf(detail?.paper)} />
      <AttachmentsSection
        paperId={paper.id}
        title={paper.title}
        files={files}
        textStatus={textStatus}
        attaching={attaching}
        attachError={attach.status === "failed" ? attach.error : null}
        onAttach={() => void attachPdf()}
        onRetryIndexing={(path) => void retryIndexing(path)}
      />
      <CollectionsSection
        collections={collections}
        memberOf={memberOf}
        onToggle={onToggleMembership}
        onCreate={props.onCreateCollection}
      />
      <CitedReferencesSection paperId={paper.id} onSaveCited={props.onSaveCited} inLibrary={inLibrary} />
    </div>
  )
}

function otherKeysOf(paper: unknown): string[] {
  const keys = (paper as { citekey_aliases?: unknown } | undefined)?.citekey_aliases
  return Array.isArray(keys) ? keys.filter((key): key is string => typeof key === "string") : []
}

function fileKeyOf(paper: unknown): string | null {
  const key = (paper as { file_key?: unknown } | undefined)?.file_key
  return typeof key === "string" && key ? key : null
}

function linkOf(paper: unknown): string | undefined {
  const url = (paper as { url?: unknown } | undefined)?.url
  return typeof url === "string" && /^https?:\/\//.test(url) ? url : undefined
}

// The list may not carry the abstracts yet (the table's fields come first); the paper's details always do.
function abstractOf(paper: unknown): string {
  const abstract = (paper as { abstract?: unknown } | undefined)?.abstract
  return typeof abstract === "string" ? stripMarkup(abstract) : ""
}
