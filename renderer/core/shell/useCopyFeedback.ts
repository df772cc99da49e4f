// Copying a text with a brief mark on the item that was copied.
import { useCallback, useEffect, useRef, useState } from "react"

const COPIED_MS = 1500

/// Resolves at once where there is no clipboard; a refused write is the caller's to report.
export async function copyToClipboard(text: string): Promise<void> {
  const clipboard = globalThis.navigator?.clipboard
  if (!clipboard) return
  await clipboard.writeText(text)
}

export function useCopyFeedback() {
  const [copied, setCopied] = useState<string | null>(null)
  const reset = useRef<ReturnType<typeof setTimeout> | undefined>(undefined)
  useEffect(() => () => clearTimeout(reset.current), [])

  const copy = useCallback((key: string, text: string) => {
    copyToClipboard(text).catch(() => {})
    clearTimeout(reset.current)
    setCopied(key)
    reset.current = setTimeout(() => setCopied(null), COPIED_MS)
  }, [])
  const clearCopied = useCallback(() => {
    clearTimeout(reset.current)
    setCopied(null)
  }, [])
  return { copied, copy, clearCopied }
}
