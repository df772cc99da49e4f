// The page-by-page translation of a reader tab: the requested page first, then the pages after it, then those
// before it, one host call at a time. A run goes on only while it is the current one.
import type { TranslatedPdf } from "../../core/bridge/libraryBridge"

export const TRANSLATION_LANGUAGES = [
  { code: "ko", label: "한국어" },
  { code: "ja", label: "日本語" },
  { code: "zh", label: "中文" },
  { code: "en", label: "English" },
] as const

export const TRANSLATION_UNAVAILABLE = "PDF translation is unavailable in this build."

export type TranslationProgress = {
  pdf: ArrayBuffer | null
  completedPageNumbers: number[]
  done: number
  total: number
  loading: boolean
  error: string | null
}

export const NO_TRANSLATION: TranslationProgress = {
  pdf: null,
  completedPageNumbers: [],
  done: 0,
  total: 0,
  loading: false,
  error: null,
}

/// The pages after the start page to the end, then those before it.
export function translationOrder(start: number, total: number): number[] {
  const pages: number[] = []
  for (let page = start + 1; page <= total; page++) pages.push(page)
  for (let page = 1; page < start && page <= total; page++) pages.push(page)
  return pages
}

export type TranslationStatusView = { tone: "busy" | "error" | "done"; text: string }

export function translationStatus({
  done,
  total,
  loading,
  error,
}: Pick<TranslationProgress, "done" | "total" | "loading" | "error">): TranslationStatusView | null {
  if (loading) {
    const current = total > 0 ? Math.min(done + 1, total) : done + 1
    return { tone: "busy", text: `Translating… ${current}/${total > 0 ? total : "…"}` }
  }
  if (error) return { tone: "error", text: "Translation failed" }
  if (total > 0) return { tone: "done", text: `Done · ${total}p` }
  return null
}

export type TranslationRun = {
  start: number
  translate(page: number): Promise<TranslatedPdf>
  countPages(): Promise<number | null>
  isCurrent(): boolean
  update(change: (progress: TranslationProgress) => TranslationProgress): void
}

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error))

export async function runTranslation({ start, translate, countPages, isCurrent, update }: TranslationRun) {
  const translated = new Set<number>()
  update((progress) => ({ ...progress, done: 0, error: null, loading: true }))
  void countPages().then(
    (count) => {
      if (count && isCurrent()) update((progress) => (progress.total ? progress : { ...progress, total: count }))
    },
    () => {},
  )

  const translatePage = async (page: number): Promise<number | null> => {
    try {
      const reply = await translate(page)
      if (!isCurrent()) return null
      for (const done of reply.completedPageNumbers) translated.add(done)
      update((progress) => ({
        ...progress,
        pdf: reply.pdf,
        completedPageNumbers: reply.completedPageNumbers,
        done: translated.size,
        total: reply.totalPages,
      }))
      return reply.totalPages
    } catch (error) {
      if (isCurrent()) update((progress) => ({ ...progress, error: failureText(error) }))
      return null
    }
  }

  const total = await translatePage(start)
  if (total !== null && isCurrent()) {
    for (const page of translationOrder(start, total)) {
      if (!isCurrent()) return
      if (!translated.has(page)) await translatePage(page)
    }
  }
  if (isCurrent()) update((progress) => ({ ...progress, loading: false }))
}
