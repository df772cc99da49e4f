// The sidebar's "files" view: the project header with its indexing state, then the explorer.
import type { ProjectInfo } from "../../core/project/projectTypes"
import type { IndexingStatus } from "../useProjectIndexing"
import { Explorer } from "./Explorer"
import type { ExplorerProps } from "./explorerTypes"

type FilesViewProps = Omit<ExplorerProps, "nodes"> & {
  project: ProjectInfo | null
  projectError: string | null
  projectBusy: boolean
  indexing: IndexingStatus
}

export function FilesView({ project, projectError, projectBusy, indexing, ...explorer }: FilesViewProps) {
  const error = projectError && <p className="explorer__error">{projectError}</p>
  if (!project)
    return (
      <div className="explorer__empty">
        {error || (projectBusy ? "Opening project…" : "No files in this workspace yet.")}
      </div>
    )
  const tree = project.tree ?? []
  return (
    <nav className="explorer__view" aria-label="Project files">
      <div className="explorer__header">
        <span className="explorer__project" title={project.root}>
          {project.name}
        </span>
        {indexing.status === "indexing" && <span className="explorer__indexing"> · indexing…</span>}
        {indexing.status === "error" && (
          <span className="explorer__indexing explorer__indexing--error" title={indexing.detail ?? undefined}>
            {" "}
            · index failed
          </span>
        )}
      </div>
      {error}
      {projectBusy && tree.length === 0 ? (
        <div className="explorer__empty">Loading files…</div>
      ) : (
        <Explorer nodes={tree} {...explorer} />
      )}
    </nav>
  )
}
