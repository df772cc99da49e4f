// The output side of the workspace: the build log when asked for (or when a failed build left no PDF), else
import "./compile.css"
// the compiled PDF.
import { explainCompileIssue } from "../askAi"
import { CompiledPdfView } from "./CompiledPdfView"
import { CompileLogView } from "./CompileLogView"
import type { CompileController } from "./useCompileController"

const NO_BYTES = new Uint8Array(0)

export function CompileOutputPane({
  controller,
  canReachSource,
}: {
  controller: CompileController
  canReachSource?: (path: string) => boolean
}) {
  const { status, output, pane, diagnostics, actions } = controller
  if (pane.showLog || (status.error !== null && !output.pdf))
    return (
      <CompileLogView
        issues={diagnostics.issues}
        rawLog={status.error ?? output.pdf?.log ?? ""}
        compileTarget={status.target}
        canReachSource={canReachSource}
        busy={status.busy}
        onJump={actions.jumpToIssue}
        onExplain={explainCompileIssue}
        onRecompile={() => void actions.compile()}
        onBack={output.pdf ? actions.hideLog : undefined}
      />
    )
  if (!output.pdf) return null
  return (
    <CompiledPdfView
      data={output.pdfBytes ?? NO_BYTES}
      label="Compiled PDF"
      keepWhileLoading
      onReverseClick={actions.reverseSync}
      onClose={actions.closePdf}
      place={output.place}
      onOpenInReader={actions.openInReader}
    />
  )
}
