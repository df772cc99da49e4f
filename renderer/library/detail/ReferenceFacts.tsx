import type { ReactNode } from "react"
import { ArrowUp, Check, ExternalLink, Info, Pencil, Quote } from "lucide-react"
import type { LucideIcon } from "lucide-react"
import { useCopyFeedback } from "../../core/shell/useCopyFeedback"
import { paperTitle, type LibraryPaper } from "../../core/engine/libraryPaper"
import { doiUrl } from "../common/citationDisplay"

type ReferenceFactsProps = {
  paper: LibraryPaper
  citekey: string | null
  resolving: boolean
  doi: string | null
  /// Keys of entries merged into this paper, which manuscripts may still cite.
  otherKeys?: string[]
  /// The key the paper's file gave it, which another paper had: citing it gives that paper.
  fileKey?: string | null
}

function Fact({ icon: Icon, label, children }: { icon: LucideIcon; label: string; children: ReactNode }) {
  return (
    <div className="paper-detail__fact">
      <span className="paper-detail__fact-label">
        <Icon size={13} strokeWidth={1.8} aria-hidden /> {label}
      </span>
      <span className="paper-detail__fact-value">{children}</span>
    </div>
  )
}

/// The paper's identity: title, byline, citation key and the facts that tell papers apart.
export function ReferenceFacts({ paper, citekey, resolving, doi, otherKeys = [], fileKey }: ReferenceFactsProps) {
  const { copied, copy } = useCopyFeedback()
  const byline = [paper.authors, paper.year ? String(paper.year) : "", paper.venue].filter(Boolean).join(" · ")
  // A DOI may hold "#" or "?", which would end the resolver's path.
  const doiLink = doiUrl(doi)
  return (
    <div className="paper-detail__facts">
      <h2 className="paper-detail__title">{paperTitle(paper)}</h2>
      {byline && <div className="paper-detail__byline">{byline}</div>}
      <button
        type="button"
        className="paper-detail__citekey"
        disabled={!citekey}
        title={citekey ? "Copy citekey: " + citekey : "Citekey (resolving…)"}
        aria-label={citekey ? "Copy citekey " + citekey : "Citekey"}
        onClick={() => citekey && copy("citekey", citekey)}
      >
        <Quote size={12} strokeWidth={1.8} aria-hidden />
        <span>{citekey ?? (resolving ? "…" : paper.id)}</span>
        {copied === "citekey" && <Check size={12} strokeWidth={2} aria-label="Copied" />}
      </button>
      <Fact icon={Info} label="DOI">
        {doi && doiLink ? (
          <>
            <span className="paper-detail__mono">{doi}</span>
            <a
              className="paper-detail__doi-link"
              href={doiLink}
              target="_blank"
              rel="noopener noreferrer"
              aria-label="Open the publisher page"
              title={`Open the publisher page (${new URL(doiLink).host}/${doi})`}
            >
              <ExternalLink size={12} strokeWidth={1.8} aria-hidden />
            </a>
          </>
        ) : (
          "—"
        )}
      </Fact>
      {otherKeys.length > 0 && (
        <Fact icon={Quote} label={otherKeys.length > 1 ? "Other keys" : "Other key"}>
          <span className="paper-detail__mono" title="Cited under these keys, they still resolve">
            {otherKeys.join(", ")}
          </span>
        </Fact>
      )}
      {fileKey && (
        <Fact icon={Quote} label="Key in its file">
          <span
            title={`A manuscript citing ${fileKey} gets the other paper${citekey ? `; cite this one as ${citekey}` : ""}`}
          >
            <span className="paper-detail__mono">{fileKey}</span> — another paper's key
          </span>
        </Fact>
      )}
      {paper.citations !== undefined && (
        <Fact icon={ArrowUp} label="Cited by">
          {paper.citations.toLocaleString()}
        </Fact>
      )}
      {paper.citedIn > 0 && (
        <Fact icon={Pencil} label="Cited in">
          {paper.citedIn} draft{paper.citedIn > 1 ? "s" : ""}
        </Fact>
      )}
    </div>
  )
}
