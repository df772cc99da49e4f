// When the manuscript is built: the manual compile the user starts and the background builds that follow saves
// of its dependencies. One build runs at a time; the mode is the lock.
//
//   idle ──schedule──▶ pending ──1000 ms──▶ background ──▶ idle
//                         │  (a build runs)     │ (a newer change came in meanwhile)
//                         ▼                     ▼
//                       rerun ◀──────────────── rerun ──▶ pending again once the running build ends
//
// A generation counter makes superseded builds invisible: a manual compile, a new change and a reset all
// advance it, and a background build whose generation went stale is run again instead of shown.
import type { LatexCompileResult } from "../../core/project/projectTypes"

export type CompileMode = null | "manual" | "background"

export type BackgroundState = { pending: boolean; error: string | null; target: string | null }

export type CachedBuild = { root: string; target: string; generation: number; result: LatexCompileResult }

export type SchedulerInputs = {
  projectOpen: boolean
  root: string | null
  target: string | null
  markdownTarget: string | null
  /** The live session has its own disk writer: unsaved buffers do not hold builds back then. */
  liveReady: boolean
  dirty: boolean
}

export type Compile = (root: string, target: string) => Promise<LatexCompileResult>

export type SchedulerHost = {
  inputs(): SchedulerInputs
  /** The background build function, else the manual one, else null. */
  compileFunction(): Compile | null
  flush(): Promise<unknown>
  now(): number
  setTimer(run: () => void, ms: number): unknown
  clearTimer(handle: unknown): void
  /** Mode or state changed. */
  changed(): void
  /** A background build starts: the controller clears its error and progress and starts its clock. */
  buildStarted(): void
  /** Shows a background result; `open` asks for the pane to be opened. */
  show(root: string, target: string, result: LatexCompileResult, open: boolean): void
  /** The root and target of the PDF on show, or null. */
  shown(): { root: string; target: string } | null
}

export const BACKGROUND_COMPILE_DELAY_MS = 1000
export const COMPILE_DEPENDENCY_PATTERN = /\.(tex|bib|cls|sty|bst|bbx|cbx|cfg)$/i

/// Back slashes become slashes and one leading "./" goes, so log, tree and editor paths compare equal.
export const normalizeCompilePath = (path: string) => path.replace(/\\/g, "/").replace(/^\.\//, "")

/// Whether a save of these paths can change the build of `target`.
export function isCompileDependencyChange(paths: string[], dependencies: ReadonlySet<string>, target: string) {
  if (paths.length === 0) return true
  return paths.some(
    (path) =>
      path === target || (dependencies.size > 0 ? dependencies.has(path) : COMPILE_DEPENDENCY_PATTERN.test(path)),
  )
}

export const dependencySet = (target: string, dependencies: readonly string[] = []) =>
  new Set([target, ...dependencies].map(normalizeCompilePath))

const message = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure))
const keyOf = (root: string, target: string) => root + "\n" + normalizeCompilePath(target)

const IDLE: BackgroundState = { pending: false, error: null, target: null }

export class CompileScheduler {
  mode: CompileMode = null
  state: BackgroundState = IDLE
  cachedBuild: CachedBuild | null = null
  dependencies: ReadonlySet<string> = new Set()

  private generation = 0
  private rerun = false
  private deferred = false
  private timer: unknown = null
  private lastStart = Number.NEGATIVE_INFINITY
  private changesElsewhere = 0
  private readonly suppressed = new Set<string>()

  constructor(private readonly host: SchedulerHost) {}

  /// A change of these (root-relative) paths; an empty list means "something changed".
  schedule(paths: string[]) {
    const inputs = this.host.inputs()
    const { root, target } = inputs
    if (!inputs.projectOpen || !root || !target || inputs.markdownTarget || !this.host.compileFunction()) return
    const normalised = paths.map(normalizeCompilePath)
    if (!isCompileDependencyChange(normalised, this.dependencies, normalizeCompilePath(target))) return
    if (!inputs.liveReady && inputs.dirty) {
      this.deferred = true
      return this.setState({ pending: true, error: null, target })
    }
    this.generation += 1
    this.startTimer()
    this.setState({ pending: true, error: null, target })
  }

  /// A change on disk that starts no build (another program's write, a rename): a build cached before it no longer
  /// shows the sources, so Compile builds again instead of showing it.
  changedElsewhere(paths: string[]) {
    const target = this.host.inputs().target
    const normalised = paths.map(normalizeCompilePath)
    if (!target || !isCompileDependencyChange(normalised, this.dependencies, normalizeCompilePath(target))) return
    this.changesElsewhere += 1
    if (!this.cachedBuild) return
    this.cachedBuild = null
    this.host.changed()
  }

  /// Saving the last dirty buffer lets a build held back by unsaved edits go.
  dirtyCountChanged(count: number) {
    if (count !== 0 || !this.deferred) return
    this.deferred = false
    this.schedule([this.host.inputs().target ?? ""])
  }

  cancelPending() {
    this.generation += 1
    this.rerun = false
    this.deferred = false
    this.stopTimer()
    if (this.state.pending) this.setState({ ...this.state, pending: false })
  }

  reset() {
    this.cancelPending()
    this.cachedBuild = null
    this.dependencies = new Set()
    this.setState(IDLE)
  }

  /// A background build of this root and target that nothing has superseded.
  cachedResultFor(root: string, target: string): LatexCompileResult | null {
    const cached = this.cachedBuild
    if (!cached || cached.generation !== this.generation) return null
    return cached.root === root && cached.target === target ? cached.result : null
  }

  suppressAutoOpen(root: string, target: string) {
    this.suppressed.add(keyOf(root, target))
  }

  /// Runs a manual compile under the lock; false when a build already runs. `prepare` brings the disk up to
  /// date, and the changes its own writes schedule are dropped: the build that follows includes them.
  /// `prepare` writes what the build reads, answering null when nothing is left to write: the build then starts at
  /// once, before the window redraws for it.
  async runManual(prepare: () => Promise<unknown> | null, build: () => Promise<unknown>): Promise<boolean> {
    if (this.mode !== null) return false
    this.cancelPending()
    this.setMode("manual")
    try {
      const preparing = prepare()
      if (preparing) await preparing
      this.cancelPending()
      await build()
    } finally {
      this.setMode(null)
      // A change saved while the compile ran is newer than what it built.
      this.startRerunIfAsked()
    }
    return true
  }

  dispose() {
    this.stopTimer()
    this.generation += 1
  }

  private async runBackground(generation: number) {
    this.timer = null
    const inputs = this.host.inputs()
    const compile = this.host.compileFunction()
    const { root, target } = inputs
    if (!inputs.projectOpen || !root || !target || inputs.markdownTarget || !compile) return this.setState(IDLE)
    if (!inputs.liveReady && inputs.dirty) {
      this.deferred = true
      return this.setState({ pending: true, error: null, target })
    }
    if (this.mode !== null) {
      this.rerun = true
      return this.setState({ pending: true, error: null, target })
    }
    this.rerun = false
    this.lastStart = this.host.now()
    this.setMode("background")
    this.host.buildStarted()
    this.setState({ pending: false, error: null, target })
    try {
      if (inputs.liveReady) await this.host.flush()
      const changesElsewhere = this.changesElsewhere
      const result = await compile(root, target)
      if (generation !== this.generation) {
        this.rerun = true
      } else {
        this.dependencies = dependencySet(target, result.dependencies)
        // Shown all the same: it is newer than the PDF on show.
        if (changesElsewhere === this.changesElsewhere) this.cachedBuild = { root, target, generation, result }
        this.setState({ pending: false, error: null, target })
        const shown = this.host.shown()
        if (shown && shown.root === root && shown.target === target) this.host.show(root, target, result, false)
        else if (!this.suppressed.has(keyOf(root, target))) this.host.show(root, target, result, true)
      }
    } catch (failure) {
      if (generation === this.generation) this.setState({ pending: false, error: message(failure), target })
    } finally {
      this.setMode(null)
      this.startRerunIfAsked()
    }
  }

  private startRerunIfAsked() {
    if (!this.rerun) return
    this.rerun = false
    this.startTimer()
    this.setState({ ...this.state, pending: true })
  }

  private startTimer() {
    this.stopTimer()
    const sinceLast = this.host.now() - this.lastStart
    const delay = Math.max(BACKGROUND_COMPILE_DELAY_MS, BACKGROUND_COMPILE_DELAY_MS - sinceLast)
    this.timer = this.host.setTimer(() => void this.runBackground(this.generation), delay)
  }

  private stopTimer() {
    if (this.timer !== null) this.host.clearTimer(this.timer)
    this.timer = null
  }

  private setMode(mode: CompileMode) {
    this.mode = mode
    this.host.changed()
  }

  private setState(state: BackgroundState) {
    this.state = state
    this.host.changed()
  }
}
