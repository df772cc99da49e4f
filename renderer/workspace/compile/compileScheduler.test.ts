import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import type { LatexCompileResult } from "../../core/project/projectTypes"
import { CompileScheduler, isCompileDependencyChange, type SchedulerInputs } from "./compileScheduler"

const result = (log: string, dependencies?: string[]): LatexCompileResult => ({
  pdfPath: "/out/main.pdf",
  pdfDataUrl: "data:application/pdf;base64,",
  compiler: "pdflatex",
  log,
  dependencies,
})

/// A compile that ends when the test says so.
function pendingCompile() {
  let finish: (value: LatexCompileResult) => void = () => {}
  let fail: (error: Error) => void = () => {}
  const promise = new Promise<LatexCompileResult>((resolve, reject) => {
    finish = resolve
    fail = reject
  })
  return { promise, finish, fail }
}

function setUp() {
  const inputs: SchedulerInputs = {
    projectOpen: true,
    root: "/p",
    target: "main.tex",
    markdownTarget: null,
    liveReady: false,
    dirty: false,
  }
  const builds: ReturnType<typeof pendingCompile>[] = []
  const compile = vi.fn(() => {
    const build = pendingCompile()
    builds.push(build)
    return build.promise
  })
  const show = vi.fn()
  let shown: { root: string; target: string } | null = null
  const scheduler = new CompileScheduler({
    inputs: () => inputs,
    compileFunction: () => compile,
    flush: () => Promise.resolve(),
    now: () => Date.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    changed: () => {},
    buildStarted: () => {},
    show: (root, target, built, open) => {
      shown = { root, target }
      show(built.log, open)
    },
    shown: () => shown,
  })
  return { inputs, builds, compile, show, scheduler }
}

beforeEach(() => void vi.useFakeTimers())
afterEach(() => void vi.useRealTimers())

describe("background builds", () => {
  it("start one build 1000 ms after the last save of a dependency and show it", async () => {
    const { builds, compile, show, scheduler } = setUp()
    scheduler.schedule(["main.tex"])
    await vi.advanceTimersByTimeAsync(600)
    scheduler.schedule(["./sec\\intro.tex"])
    await vi.advanceTimersByTimeAsync(999)
    expect(compile).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(compile).toHaveBeenCalledExactlyOnceWith("/p", "main.tex")
    expect(scheduler.mode).toBe("background")
    builds[0].finish(result("first", ["sec/intro.tex"]))
    await vi.advanceTimersByTimeAsync(0)
    expect(show).toHaveBeenCalledWith("first", true)
    expect(scheduler.state).toEqual({ pending: false, error: null, target: "main.tex" })
    expect(scheduler.cachedResultFor("/p", "main.tex")?.log).toBe("first")
  })

  it.each([
    ["any change at all", [], [], true],
    ["the target itself", ["main.tex"], ["x.tex"], true],
    ["a TeX file before the first build named its dependencies", ["other.TEX"], [], true],
    ["an image", ["figure.png"], [], false],
    ["a TeX file the last build did not read", ["other.tex"], ["main.tex", "sec/a.tex"], false],
    ["a file the last build read", ["sec/a.tex"], ["main.tex", "sec/a.tex"], true],
  ])("count %s as a dependency change: %j", (_, paths, dependencies, expected) =>
    expect(isCompileDependencyChange(paths, new Set(dependencies), "main.tex")).toBe(expected),
  )

  it("wait for unsaved buffers without a live session, and go once the last one is saved", async () => {
    const { inputs, compile, scheduler } = setUp()
    inputs.dirty = true
    scheduler.schedule(["main.tex"])
    await vi.advanceTimersByTimeAsync(5000)
    expect(compile).not.toHaveBeenCalled()
    expect(scheduler.state.pending).toBe(true)
    inputs.dirty = false
    scheduler.dirtyCountChanged(0)
    await vi.advanceTimersByTimeAsync(1000)
    expect(compile).toHaveBeenCalledOnce()
  })

  it("run once more when a change arrives during a build, and never show the superseded result", async () => {
    const { builds, compile, show, scheduler } = setUp()
    scheduler.schedule([])
    await vi.advanceTimersByTimeAsync(1000)
    scheduler.schedule(["main.tex"])
    await vi.advanceTimersByTimeAsync(1000) // Comes due while the first build runs.
    expect(compile).toHaveBeenCalledOnce()
    builds[0].finish(result("stale"))
    await vi.advanceTimersByTimeAsync(0)
    expect(show).not.toHaveBeenCalled()
    expect(scheduler.state.pending).toBe(true)
    await vi.advanceTimersByTimeAsync(1000)
    expect(compile).toHaveBeenCalledTimes(2)
    builds[1].finish(result("fresh"))
    await vi.advanceTimersByTimeAsync(0)
    expect(show).toHaveBeenCalledExactlyOnceWith("fresh", true)
  })

  it("report a failure only while its generation is current, keeping the PDF on show", async () => {
    const { builds, show, scheduler } = setUp()
    scheduler.schedule([])
    await vi.advanceTimersByTimeAsync(1000)
    builds[0].fail(new Error("LaTeX compile failed.\n! Undefined control sequence."))
    await vi.advanceTimersByTimeAsync(0)
    expect(scheduler.state.error).toMatch(/^LaTeX compile failed/)
    expect(show).not.toHaveBeenCalled()
    scheduler.schedule([])
    await vi.advanceTimersByTimeAsync(1000)
    scheduler.cancelPending()
    builds[1].fail(new Error("later"))
    await vi.advanceTimersByTimeAsync(0)
    expect(scheduler.state.error).toBeNull()
  })

  it("update a closed PDF silently: a suppressed root and target does not reopen the pane", async () => {
    const { builds, show, scheduler } = setUp()
    scheduler.suppressAutoOpen("/p", "./main.tex")
    scheduler.schedule([])
    await vi.advanceTimersByTimeAsync(1000)
    builds[0].finish(result("quiet"))
    await vi.advanceTimersByTimeAsync(0)
    expect(show).not.toHaveBeenCalled()
    expect(scheduler.cachedResultFor("/p", "main.tex")?.log).toBe("quiet")
  })

  it("forget a cached build once a newer change or a reset supersedes it", async () => {
    const { builds, scheduler } = setUp()
    scheduler.schedule([])
    await vi.advanceTimersByTimeAsync(1000)
    builds[0].finish(result("cached"))
    await vi.advanceTimersByTimeAsync(0)
    expect(scheduler.cachedResultFor("/p", "other.tex")).toBeNull()
    scheduler.schedule(["main.tex"])
    expect(scheduler.cachedResultFor("/p", "main.tex")).toBeNull()
    scheduler.reset()
    expect(scheduler.cachedBuild).toBeNull()
    expect(scheduler.state).toEqual({ pending: false, error: null, target: null })
  })

  it("forget a cached build when another program changes a dependency, without building", async () => {
    const { builds, compile, show, scheduler } = setUp()
    const cache = async (log: string) => {
      scheduler.schedule([])
      await vi.advanceTimersByTimeAsync(1000)
      builds.at(-1)!.finish(result(log, ["ch/one.tex"]))
      await vi.advanceTimersByTimeAsync(0)
    }
    await cache("first")
    scheduler.changedElsewhere(["notes.txt", "other.tex"])
    expect(scheduler.cachedResultFor("/p", "main.tex")?.log).toBe("first")
    scheduler.changedElsewhere(["ch/one.tex"])
    expect(scheduler.cachedBuild).toBeNull()
    await vi.advanceTimersByTimeAsync(5000)
    expect(compile).toHaveBeenCalledTimes(1)

    // A change made while a build runs: its result is shown, and not kept for Compile.
    scheduler.schedule([])
    await vi.advanceTimersByTimeAsync(1000)
    scheduler.changedElsewhere(["main.tex"])
    builds[1].finish(result("during"))
    await vi.advanceTimersByTimeAsync(0)
    expect(show).toHaveBeenLastCalledWith("during", false)
    expect(scheduler.cachedBuild).toBeNull()
    await cache("after")
    expect(scheduler.cachedResultFor("/p", "main.tex")?.log).toBe("after")
  })
})

describe("a manual compile", () => {
  it("runs the background build that came due while it ran, once it ends", async () => {
    const { compile, scheduler } = setUp()
    const manual = pendingCompile()
    const done = scheduler.runManual(
      async () => {},
      () => manual.promise,
    )
    await vi.advanceTimersByTimeAsync(0)
    scheduler.schedule(["main.tex"]) // The user saves while the compile runs.
    await vi.advanceTimersByTimeAsync(1000)
    expect(compile).not.toHaveBeenCalled()
    expect(scheduler.state.pending).toBe(true)
    manual.finish(result("manual"))
    expect(await done).toBe(true)
    expect(scheduler.mode).toBeNull()
    await vi.advanceTimersByTimeAsync(1000)
    expect(compile).toHaveBeenCalledOnce()
  })

  it("drops the changes its own saves announce, and is refused while a build runs", async () => {
    const { compile, scheduler } = setUp()
    const manual = pendingCompile()
    const done = scheduler.runManual(
      async () => scheduler.schedule(["main.tex"]),
      () => manual.promise,
    )
    await vi.advanceTimersByTimeAsync(0)
    expect(await scheduler.runManual(vi.fn(), vi.fn())).toBe(false)
    await vi.advanceTimersByTimeAsync(2000)
    manual.finish(result("manual"))
    await done
    await vi.advanceTimersByTimeAsync(5000)
    expect(compile).not.toHaveBeenCalled()
  })

  it("starts the build at once when nothing is left to write, else once the writes are done", async () => {
    const { scheduler } = setUp()
    const build = vi.fn(async () => {})
    const done = scheduler.runManual(() => null, build)
    expect(build).toHaveBeenCalledOnce()
    await done
    let written = () => {}
    const later = vi.fn(async () => {})
    const writing = scheduler.runManual(() => new Promise<void>((resolve) => (written = resolve)), later)
    await vi.advanceTimersByTimeAsync(0)
    expect(later).not.toHaveBeenCalled()
    written()
    await writing
    expect(later).toHaveBeenCalledOnce()
  })

  it("cancels a background build that was waiting", async () => {
    const { compile, scheduler } = setUp()
    scheduler.schedule(["main.tex"])
    await scheduler.runManual(
      async () => {},
      async () => {},
    )
    await vi.advanceTimersByTimeAsync(5000)
    expect(compile).not.toHaveBeenCalled()
  })
})
