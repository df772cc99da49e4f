import { afterEach, expect, it, vi } from "vitest"
import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import type { CompileIssue } from "./compileLog"
import { CompileLogView } from "./CompileLogView"

afterEach(cleanup)

const issue = (partial: Partial<CompileIssue>): CompileIssue => ({
  severity: "warning",
  file: null,
  line: null,
  message: "m",
  count: 1,
  ...partial,
})

it("says a clean compile is clean, and offers no way back without a PDF", () => {
  render(<CompileLogView issues={[]} rawLog="" compileTarget="main.tex" busy={false} onRecompile={() => {}} />)
  screen.getByText("No problems — the compile was clean.")
  expect(screen.queryByRole("button", { name: "Back to PDF" })).toBeNull()
  expect(screen.queryByText("Raw compiler output")).toBeNull()
})

it("filters by severity, names where to fix, and jumps only to a reachable source", () => {
  const onJump = vi.fn()
  const issues = [
    issue({ severity: "error", file: "main.bbl", line: 3, message: "Empty `thebibliography'", count: 2 }),
    issue({ message: "Citation `x' undefined", line: 9 }),
  ]
  render(
    <CompileLogView
      issues={issues}
      rawLog={"! raw"}
      compileTarget="main.tex"
      busy={false}
      canReachSource={(path) => path !== "references.bib"}
      onJump={onJump}
    />,
  )
  screen.getByText("Fix in references.bib:1")
  screen.getByText("×2")
  screen.getByText("Raw compiler output")
  // The bibliography error's fix lies in a file this project cannot open; the warning's in the target.
  const jumps = screen.getAllByRole("button", { name: "Jump to source" })
  expect(jumps).toHaveLength(1)
  fireEvent.click(jumps[0])
  expect(onJump).toHaveBeenCalledWith(issues[1])
  fireEvent.click(screen.getByRole("button", { name: /Info/ }))
  screen.getByText("No info messages.")
})
