import { PenLine } from "lucide-react"
import { EmptyState } from "../core/kit"
import type { ProjectInfo } from "../core/project/projectTypes"
import type { OpenDoc } from "../core/shell/sessionTabs"

export type WorkspaceWindowProps = {
  empty: boolean
  openDoc: OpenDoc | null
  openRoot: string | null
  openedProject: ProjectInfo | null
  openRootRequestId: number
  isActive: boolean
}

/// A manuscript's workspace. Until the editor lands it names the folder it will open.
export default function WorkspaceWindow({ empty, openRoot }: WorkspaceWindowProps) {
  return (
    <EmptyState
      variant="fill"
      icon={PenLine}
      title={empty ? "Workspace" : "Manuscript workspace"}
      body={
        empty || !openRoot
          ? "Open a manuscript from the rail to edit it here, with its files, outline, references, build log and PDF."
          : `The editor for ${openRoot} will open here, with its files, outline, references, build log and PDF.`
      }
    />
  )
}

export { WorkspaceWindow }
