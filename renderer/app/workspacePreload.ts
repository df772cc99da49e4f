// The workspace's code (the largest part of the app) loads ahead of its first use, a moment after start. Its loading
// and compiling take the page's thread for a while: a PDF opened meanwhile goes first, and the workspace code
// follows once the PDF's first page is drawn.
import { OPEN_READER_EVENT } from "../core/shell/readerTarget"
import { PDF_PAGE_DRAWN_EVENT } from "../reader/pdf/usePdfPageRender"

export const WORKSPACE_PRELOAD_DELAY_MS = 700
/// A PDF that never draws holds the workspace code back no longer than this.
export const WORKSPACE_PRELOAD_LONGEST_HOLD_MS = 10000

/// Calls `load` once, as above; answers a function that cancels it.
export function scheduleWorkspacePreload(load: () => void, win: Window = window): () => void {
  let timer = setTimeout(done, WORKSPACE_PRELOAD_DELAY_MS)
  let holding = false
  function done() {
    stop()
    load()
  }
  function stop() {
    clearTimeout(timer)
    win.removeEventListener(OPEN_READER_EVENT, hold)
    win.removeEventListener(PDF_PAGE_DRAWN_EVENT, drawn, true)
  }
  function hold() {
    holding = true
    clearTimeout(timer)
    timer = setTimeout(done, WORKSPACE_PRELOAD_LONGEST_HOLD_MS)
  }
  function drawn() {
    if (!holding) return
    holding = false
    clearTimeout(timer)
    timer = setTimeout(done, WORKSPACE_PRELOAD_DELAY_MS)
  }
  win.addEventListener(OPEN_READER_EVENT, hold)
  win.addEventListener(PDF_PAGE_DRAWN_EVENT, drawn, true)
  return stop
}
