import { EditorSelection } from "@codemirror/state"
import { EditorView } from "@codemirror/view"
import { act, cleanup, fireEvent, render } from "@testing-library/react"
import { createRef } from "react"
import { afterEach, expect, it } from "vitest"
import { assembleManuscript } from "./assembleManuscript"
import { ConcatenatedManuscriptView, type ConcatenatedManuscriptHandle } from "./ConcatenatedManuscriptView"

afterEach(cleanup)

it("tells the caret's file line, column, selection and offset while lines typed further up the file wait for the view to follow", () => {
  const sources = new Map([
    ["main.tex", "\\documentclass{report}\n\\begin{document}\n\\include{a}\nAfter a.\n\\end{document}\n"],
    ["a.tex", "\\chapter{A}\n"],
  ])
  const getSource = (path: string) => sources.get(path)
  // The view follows typing once it pauses: the edits reach the file, the assembly stays as it was.
  const onEditFile = (path: string, text: string) => void sources.set(path, text)
  const ref = createRef<ConcatenatedManuscriptHandle>()
  const { container } = render(
    <ConcatenatedManuscriptView
      assembled={assembleManuscript("main.tex", getSource, () => false)}
      rootPath="main.tex"
      getSource={getSource}
      onEditFile={onEditFile}
      onSave={() => {}}
      ref={ref}
    />,
  )
  const editors = [...container.querySelectorAll<HTMLElement>(".cm-editor")].map((e) => EditorView.findFromDOM(e)!)
  const [preamble, , after] = editors
  act(() => preamble.dispatch({ changes: { from: 0, insert: "% one\n% two\n" }, userEvent: "input.type" }))
  act(() => after.dispatch({ selection: EditorSelection.cursor(3) }))
  fireEvent.focusIn(after.contentDOM)

  expect(sources.get("main.tex")!.split("\n")[5]).toBe("After a.")
  expect(ref.current!.currentSourcePosition()).toEqual({ relFile: "main.tex", line: 6, column: 4 })
  expect(ref.current!.sourceSelection()).toEqual({
    relFile: "main.tex",
    offset: sources.get("main.tex")!.indexOf("After a.") + 3,
  })

  // What the writer selected goes with it, on the file's lines.
  act(() => after.dispatch({ selection: EditorSelection.range(0, "After a.\n\\end".length) }))
  expect(ref.current!.currentSourcePosition()).toEqual({
    relFile: "main.tex",
    line: 7,
    column: 5,
    selection: { fromLine: 6, toLine: 7, chars: 13, text: "After a.\n\\end" },
  })
})
