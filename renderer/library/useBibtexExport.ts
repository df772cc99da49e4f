// Runs a BibTeX export through the engine and the host's save dialog, keeping a status line to show.
import { useRef, useState } from "react"
import { getLibraryBridge } from "../core/bridge/bridge"
import type { EngineClient } from "../core/engine/engineClient"

export function useBibtexExport(client: EngineClient | null) {
  const [exporting, setExporting] = useState(false)
  const [status, setStatus] = useState<string | null>(null)
  const running = useRef(false)

  const run = async ({ filename, paperIds }: { filename: string; paperIds?: string[] }) => {
    if (!client || running.current) return
    running.current = true
    setExporting(true)
    setStatus("Exporting…")
    try {
      const reply = await client.admin.exportReferences("bibtex", paperIds)
      const content = typeof reply?.content === "string" ? reply.content : ""
      if (!content.trim()) {
        setStatus("Nothing to export — those references no longer exist.")
        return
      }
      const path = (await getLibraryBridge()?.saveTextFile(filename, content)) ?? null
      setStatus(path ? `Saved to ${path}` : "Export cancelled.")
    } catch (error) {
      setStatus("Export failed: " + (error instanceof Error ? error.message : String(error)))
    } finally {
      running.current = false
      setExporting(false)
    }
  }
  const reset = () => {
    setExporting(false)
    setStatus(null)
  }
  return { exporting, status, run, reset }
}
