// A reader tab's translated copy of its PDF, filled page by page while enabled. The run stops when the file,
// the language or the start page changes, on `disable`, and when the tab closes.
import { useCallback, useEffect, useRef, useState } from "react"
import { getLibraryBridge } from "../../core/bridge/bridge"
import { countPdfPages } from "../pdf/loadPdfJs"
import { NO_TRANSLATION, runTranslation, TRANSLATION_UNAVAILABLE, type TranslationProgress } from "./translationRun"

export function usePdfTranslation(filePath: string) {
  const library = getLibraryBridge()
  const [progress, setProgress] = useState<TranslationProgress>(NO_TRANSLATION)
  const [enabled, setEnabled] = useState(false)
  const [startPage, setStartPage] = useState(1)
  const [targetLang, setTargetLang] = useState("ko")
  const generation = useRef(0)

  useEffect(() => {
    generation.current++
    setProgress(NO_TRANSLATION)
    setEnabled(false)
  }, [filePath])

  useEffect(() => {
    if (!enabled) return
    if (!library?.translatePdf) {
      setProgress((was) => ({ ...was, error: TRANSLATION_UNAVAILABLE }))
      return
    }
    const run = ++generation.current
    const isCurrent = () => generation.current === run
    void runTranslation({
      start: startPage,
      translate: (page) => library.translatePdf(filePath, targetLang, [page]),
      countPages: () => countPdfPages(filePath, library),
      isCurrent,
      update: (change) => {
        if (isCurrent()) setProgress(change)
      },
    })
    // Unmounting ends the run too: a closed tab asks for no more pages.
    return () => {
      if (isCurrent()) generation.current++
    }
  }, [enabled, startPage, targetLang, filePath, library])

  const enable = useCallback((page: number) => {
    setStartPage(Math.max(1, page))
    setEnabled(true)
  }, [])
  const disable = useCallback(() => {
    generation.current++
    setEnabled(false)
    setProgress((was) => ({ ...was, loading: false, error: null }))
  }, [])

  return { ...progress, enabled, targetLang, setTargetLang, enable, disable }
}

export type PdfTranslation = ReturnType<typeof usePdfTranslation>
