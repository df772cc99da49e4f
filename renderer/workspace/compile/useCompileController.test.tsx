import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import { act, cleanup, renderHook, waitFor } from "@testing-library/react"
import type { ProjectBridge } from "../../core/project/projectBridge"
import type { LatexCompileResult } from "../../core/project/projectTypes"
import { PROJECT_WRITTEN_EVENT } from "../../core/project/projectWritten"
import { PDF_PAGE_DRAWN_EVENT } from "../../reader/pdf/usePdfPageRender"
import {
  AUTO_SNAPSHOT_KEY,
  pdfDataUrlToBytes,
  useCompileController,
  VERSION_AFTER_BUILD_WAIT_MS,
  type CompileControllerInput,
} from "./useCompileController"

const built = (log = "", data = "JVBERi0=") => ({
  pdfPath: "/out/main.pdf",
  pdfDataUrl: "data:application/pdf;base64," + data,
  compiler: "pdflatex",
  log,
})

function setUp(overrides: Partial<ProjectBridge> = {}) {
  const compileLatex = vi.fn(async (): Promise<LatexCompileResult> => built())
  const compileLatexBackground = vi.fn(async (): Promise<LatexCompileResult> => built("background"))
  const saveVersion = vi.fn(async () => ({ version: null, filesChanged: 0 }))
  const bridge = {
    compileLatex,
    compileLatexBackground,
    saveVersion,
    onCompileProgress: () => () => {},
    onChanged: () => () => {},
    ...overrides,
  } as unknown as ProjectBridge
  const onRevealSource = vi.fn()
  const saveFile = vi.fn(async () => {})
  const initial: CompileControllerInput = {
    projectRoot: "/p",
    projectOpen: true,
    bridge,
    compileTarget: "main.tex",
    markdownTarget: null,
    dirtyPaths: [],
    saveFile,
    onRevealSource,
  }
  const hook = renderHook((props: Partial<CompileControllerInput>) => useCompileController({ ...initial, ...props }), {
    initialProps: {},
  })
  return { ...hook, compileLatex, compileLatexBackground, saveVersion, saveFile, onRevealSource }
}

type Finish = { done: (result: LatexCompileResult) => void; fail: (failure: Error) => void }

beforeEach(() => localStorage.clear())
afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

describe("the compile controller", () => {
  it("shows the PDF's bytes that the shell hands beside the record", async () => {
    const pdf = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d])
    const compileLatex = vi.fn(async () => ({ pdfPath: "/out/main.pdf", pdf, compiler: "latexmk", log: "" }))
    const { result } = setUp({ compileLatex })
    await act(() => result.current.actions.compile())
    expect(result.current.output.pdfBytes).toBe(pdf)
  })

  it("shows the PDF, and keeps a version of the compile once a page of it is drawn", async () => {
    const { result, compileLatex, saveVersion, saveFile } = setUp()
    await act(() => result.current.actions.compile())
    expect(compileLatex).toHaveBeenCalledWith("/p", "main.tex")
    expect(saveFile).not.toHaveBeenCalled()
    expect(result.current.output.pdfBytes).toEqual(new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d]))
    expect(result.current.status.title).toBe("Compile main.tex")
    expect(saveVersion).not.toHaveBeenCalled()
    const page = document.body.appendChild(document.createElement("canvas"))
    page.dispatchEvent(new Event(PDF_PAGE_DRAWN_EVENT, { bubbles: true }))
    page.dispatchEvent(new Event(PDF_PAGE_DRAWN_EVENT, { bubbles: true }))
    page.remove()
    expect(saveVersion).toHaveBeenCalledOnce()
    expect(saveVersion).toHaveBeenCalledWith("/p", "Compiled successfully — main.tex")
  })

  it("keeps no version when the setting is off, and previews Markdown without calling the shell", async () => {
    localStorage.setItem(AUTO_SNAPSHOT_KEY, "0")
    const { result, rerender, compileLatex, saveVersion } = setUp()
    await act(() => result.current.actions.compile())
    expect(saveVersion).not.toHaveBeenCalled()
    rerender({ markdownTarget: "notes.md" })
    expect(result.current.status.title).toBe("Preview notes.md")
    await act(() => result.current.actions.compile())
    expect(result.current.output.markdownOpen).toBe(true)
    expect(compileLatex).toHaveBeenCalledOnce()
  })

  it("shows a failed compile's log with its issues, and jumps to an issue's line", async () => {
    const failure = new Error("LaTeX compile failed.\n./main.tex:4: Undefined control sequence.\nl.4 \\badmacro")
    const { result, onRevealSource } = setUp({ compileLatex: vi.fn(async () => Promise.reject(failure)) })
    await act(() => result.current.actions.compile())
    expect(result.current.status.error).toMatch(/^LaTeX compile failed/)
    expect(result.current.pane.showLog).toBe(true)
    expect(result.current.output.pdf).toBeNull()
    const issue = result.current.diagnostics.primaryIssue!
    expect(issue).toMatchObject({ file: "main.tex", line: 4 })
    act(() => result.current.actions.jumpToIssue(issue))
    expect(onRevealSource).toHaveBeenCalledWith({ path: "main.tex", line: 4 })
    // A message TeX wrote while reading a class file of the TeX installation has nowhere in the project to go.
    const inClass = { ...issue, severity: "warning" as const, file: "/usr/share/texlive/acmart.cls", line: 848 }
    act(() => result.current.actions.jumpToIssue(inClass))
    act(() => result.current.actions.jumpToIssue({ ...inClass, file: "/p/chapters/intro.tex", line: 9 }))
    expect(onRevealSource.mock.calls).toEqual([
      [{ path: "main.tex", line: 4 }],
      [{ path: "chapters/intro.tex", line: 9 }],
    ])
  })

  it("opens a fresh background build without compiling again, and still keeps the version", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true })
    const { result, compileLatex, compileLatexBackground, saveVersion } = setUp()
    act(() => result.current.actions.closePdf()) // Nothing on show: the build only becomes ready.
    act(
      () =>
        void window.dispatchEvent(new CustomEvent(PROJECT_WRITTEN_EVENT, { detail: { root: "/p", path: "main.tex" } })),
    )
    await act(() => vi.advanceTimersByTimeAsync(1000))
    await waitFor(() => expect(compileLatexBackground).toHaveBeenCalledOnce())
    await waitFor(() => expect(result.current.output.pdf?.log).toBe("background"))
    act(() => result.current.actions.closePdf())
    expect(result.current.status.background.ready).toBe(true)
    expect(result.current.status.title).toBe("Open latest background build for main.tex")
    await act(() => result.current.actions.compile())
    expect(compileLatex).not.toHaveBeenCalled()
    expect(result.current.output.pdf?.log).toBe("background")
    // No page drawn (the pane draws nothing here): the version still comes, a while later.
    expect(saveVersion).not.toHaveBeenCalled()
    await act(() => vi.advanceTimersByTimeAsync(VERSION_AFTER_BUILD_WAIT_MS))
    expect(saveVersion).toHaveBeenCalledOnce()
  })

  it.each([
    ["a PDF", (finish: Finish) => finish.done(built("from p"))],
    ["a failure", (finish: Finish) => finish.fail(new Error("LaTeX compile failed."))],
  ])("drops %s of a manual compile that comes back after another project opened", async (_, end) => {
    const finish: Finish = { done: () => {}, fail: () => {} }
    const compileLatex = vi.fn(
      () => new Promise<LatexCompileResult>((done, fail) => Object.assign(finish, { done, fail })),
    )
    const { result, rerender, saveVersion } = setUp({ compileLatex })
    let compiling: Promise<void> = Promise.resolve()
    act(() => void (compiling = result.current.actions.compile()))
    await waitFor(() => expect(compileLatex).toHaveBeenCalled())
    rerender({ projectRoot: "/q" })
    await act(async () => {
      end(finish)
      await compiling
    })
    expect(result.current.output.pdf).toBeNull()
    expect(result.current.status.error).toBeNull()
    expect(result.current.pane.showLog).toBe(false)
    expect(result.current.status.busy).toBe(false)
    expect(saveVersion).not.toHaveBeenCalled()
  })

  it("answers a reverse search the shell rejects with no jump", async () => {
    const synctexReverse = vi.fn(async () => Promise.reject(new Error("project root is not open")))
    const { result, onRevealSource } = setUp({ synctexReverse })
    await act(() => result.current.actions.compile())
    await expect(result.current.actions.reverseSync(1, 10, 10)).resolves.toBe(false)
    // Handed over as it was asked, so the keys typed meanwhile wait: it comes to no place.
    await expect(onRevealSource.mock.calls[0][0]).resolves.toBeNull()
  })
})

it.each([
  ["a data URL", "data:application/pdf;base64,AAE=", [0, 1]],
  ["bare Base64", "AAE=", [0, 1]],
  ["text that is no Base64", "data:application/pdf;base64,%%%", null],
  ["nothing", "", null],
])("decodes the PDF of %s", (_, url, bytes) => expect(pdfDataUrlToBytes(url)).toEqual(bytes && new Uint8Array(bytes)))
