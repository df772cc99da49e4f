import { Bot, NotebookPen } from "lucide-react"
import { AssistantPanel } from "../assistant/panel/AssistantPanel"
import type { AssistantPage } from "../assistant/panel/assistantScope"
import { TabbedSidePanel } from "../core/kit"
import { ReaderNotesTab } from "./annotations/ReaderNotesTab"
import type { PaperAnnotations } from "./annotations/usePaperAnnotations"
import type { PdfReaderState, ReaderPanelTab } from "./usePdfReader"

type ReaderInspectorProps = {
  /// The paper on screen, when it is known: a library paper or a review's submission, whose passages the assistant
  /// answers from.
  paperId?: string
  /** The library's assistant, or the review assistant for a review's submission. */
  assistantPage: AssistantPage
  panel: Omit<PdfReaderState["panel"], "shown">
  /** Null where highlights are not offered (a translation): the panel holds the assistant alone. */
  annotations: PaperAnnotations | null
  onJump(pageNo: number): void
}

/// The reader's side panel: the assistant about this paper, and the paper's highlights and notes where offered.
export function ReaderInspector({ paperId, assistantPage, panel, annotations, onJump }: ReaderInspectorProps) {
  const tabs = [
    {
      id: "ai",
      label: "Agent",
      icon: Bot,
      title: "Ask the agent about this paper",
      render: () => (
        <AssistantPanel
          page={assistantPage}
          hideHeader
          contextPaperIds={paperId ? [paperId] : undefined}
          getViewContext={panel.viewContext}
        />
      ),
    },
    ...(annotations
      ? [
          {
            id: "notes",
            label: "Notes",
            icon: NotebookPen,
            title: "Highlights & notes",
            render: () => (
              <ReaderNotesTab
                annotations={annotations}
                editingId={panel.editingId}
                onEditingChange={panel.setEditingId}
                onJump={onJump}
              />
            ),
          },
        ]
      : []),
  ]
  return (
    <TabbedSidePanel
      open={panel.open}
      onOpenChange={panel.setOpen}
      tabs={tabs}
      value={panel.tab}
      onChange={(id) => panel.setTab(id as ReaderPanelTab)}
      railless={false} // Collapsed, it leaves the rail that opens it again.
    />
  )
}
