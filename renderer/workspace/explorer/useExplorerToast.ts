// The explorer's one status line: a new toast replaces the current one; errors stay longer.
import { useCallback, useEffect, useRef, useState } from "react"

export type ExplorerToast = { text: string; tone: "info" | "error" }

const TOAST_MS = { info: 2500, error: 4500 }

export const errorMessage = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))

export function useExplorerToast() {
  const [toast, setToast] = useState<ExplorerToast | null>(null)
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined)
  useEffect(() => () => clearTimeout(timer.current), [])
  const show = useCallback((text: string, tone: ExplorerToast["tone"] = "info") => {
    clearTimeout(timer.current)
    setToast({ text, tone })
    timer.current = setTimeout(() => setToast(null), TOAST_MS[tone])
  }, [])
  const showError = useCallback((failure: unknown) => show(errorMessage(failure), "error"), [show])
  return { toast, show, showError }
}
