import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import { NO_TRANSLATION, runTranslation, translationStatus, type TranslationProgress } from "./translationRun"

// A translator that answers each page after 100 ms, reporting every page translated so far (plus `alsoDone`).
function fakeTranslator(total: number, { fail = [] as number[], alsoDone = [] as number[] } = {}) {
  const requested: number[] = []
  const done = new Set(alsoDone)
  const translate = (page: number) => {
    requested.push(page)
    return new Promise<any>((resolve, reject) =>
      setTimeout(() => {
        if (fail.includes(page)) return reject(new Error(`page ${page}: engine is not running`))
        done.add(page)
        resolve({
          pdf: new ArrayBuffer(page),
          totalPages: total,
          completedPages: done.size,
          completedPageNumbers: [...done].sort(),
          targetLang: "ko",
        })
      }, 100),
    )
  }
  return { translate, requested }
}

function start(translator: ReturnType<typeof fakeTranslator>, startPage: number, count: number | null = null) {
  let progress: TranslationProgress = NO_TRANSLATION
  let current = true
  const finished = runTranslation({
    start: startPage,
    translate: translator.translate,
    countPages: () => new Promise((resolve) => setTimeout(() => resolve(count), 10)),
    isCurrent: () => current,
    update: (change) => void (progress = change(progress)),
  })
  return { finished, progress: () => progress, supersede: () => void (current = false) }
}

describe("translation run", () => {
  beforeEach(() => void vi.useFakeTimers())
  afterEach(() => void vi.useRealTimers())

  it.each([
    ["from page 1", 1, 5, [1, 2, 3, 4, 5]],
    ["from page 3: the rest, then the pages before", 3, 5, [3, 4, 5, 1, 2]],
    ["from the last page", 5, 5, [5, 1, 2, 3, 4]],
  ])("%s", async (_, from, total, expected) => {
    const translator = fakeTranslator(total)
    const run = start(translator, from)
    await vi.runAllTimersAsync()
    await run.finished
    expect(translator.requested).toEqual(expected)
    expect(run.progress()).toMatchObject({ done: total, total, loading: false, error: null })
    expect(translationStatus(run.progress())?.text).toBe(`Done · ${total}p`)
  })

  it("skips pages an earlier reply already reported as translated", async () => {
    const translator = fakeTranslator(4, { alsoDone: [2, 3] })
    const run = start(translator, 1)
    await vi.runAllTimersAsync()
    await run.finished
    expect(translator.requested).toEqual([1, 4])
  })

  it("counts 1/5 before the first reply when the page count is known, 1/… while it is not", async () => {
    const known = start(fakeTranslator(5), 1, 5)
    const unknown = start(fakeTranslator(5), 1, null)
    await vi.advanceTimersByTimeAsync(50)
    expect(translationStatus(known.progress())).toEqual({ tone: "busy", text: "Translating… 1/5" })
    expect(translationStatus(unknown.progress())).toEqual({ tone: "busy", text: "Translating… 1/…" })
    await vi.advanceTimersByTimeAsync(60)
    expect(translationStatus(known.progress())?.text).toBe("Translating… 2/5")
  })

  it("ends at a failed first page, but goes on past a failed later page", async () => {
    const first = fakeTranslator(3, { fail: [1] })
    const later = fakeTranslator(3, { fail: [2] })
    const runs = [start(first, 1), start(later, 1)]
    await vi.runAllTimersAsync()
    await Promise.all(runs.map((run) => run.finished))
    expect(first.requested).toEqual([1])
    expect(runs[0].progress()).toMatchObject({ pdf: null, loading: false, error: "page 1: engine is not running" })
    expect(later.requested).toEqual([1, 2, 3])
    expect(runs[1].progress()).toMatchObject({ done: 2, loading: false, error: "page 2: engine is not running" })
    expect(translationStatus(runs[1].progress())).toEqual({ tone: "error", text: "Translation failed" })
  })

  it("asks for no further page and changes nothing once superseded", async () => {
    const translator = fakeTranslator(5)
    const run = start(translator, 1)
    await vi.advanceTimersByTimeAsync(150) // Page 1 answered, page 2 on its way.
    run.supersede()
    const seen = run.progress()
    await vi.runAllTimersAsync()
    await run.finished
    expect(translator.requested).toEqual([1, 2])
    expect(run.progress()).toBe(seen)
  })
})
