import { EditorView } from "@codemirror/view"
import { act, cleanup, render } from "@testing-library/react"
import { afterEach, expect, it, vi } from "vitest"
import { Awareness } from "y-protocols/awareness"
import * as Y from "yjs"
import { ManuscriptEditor } from "./ManuscriptEditor"

afterEach(cleanup)

it("reports the user's typing as an edit, never a peer's change nor a new value", () => {
  const doc = new Y.Doc()
  const text = doc.getText("main.tex")
  text.insert(0, "Quokkas.")
  const onChange = vi.fn()
  const shared = { text, awareness: new Awareness(doc) }
  const { container, rerender } = render(
    <ManuscriptEditor path="main.tex" value="" onChange={onChange} shared={shared} />,
  )
  const view = EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!

  // A peer's edit arrives through the shared document.
  const peer = new Y.Doc()
  Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc))
  peer.on("update", (update: Uint8Array) => Y.applyUpdate(doc, update))
  act(() => peer.getText("main.tex").insert(0, "Peer: "))
  expect(view.state.doc.toString()).toBe("Peer: Quokkas.")
  expect(onChange).not.toHaveBeenCalled()

  act(() => view.dispatch({ changes: { from: view.state.doc.length, insert: " Mine." }, userEvent: "input.type" }))
  expect(onChange).toHaveBeenCalledWith("Peer: Quokkas. Mine.")

  onChange.mockClear()
  rerender(<ManuscriptEditor path="main.tex" value="Reloaded." onChange={onChange} />)
  const solo = EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!
  expect(solo.state.doc.toString()).toBe("Reloaded.")
  expect(onChange).not.toHaveBeenCalled()
})

it("undoes the user's own typing, never a text the value brought in", async () => {
  const { undo } = await import("@codemirror/commands")
  const onChange = vi.fn()
  const { container, rerender } = render(<ManuscriptEditor path="main.tex" value={"One.\n"} onChange={onChange} />)
  const view = EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!
  act(() => view.dispatch({ changes: { from: 0, insert: "Mine. " }, userEvent: "input.type" }))
  // Saved, then another program appends a line: the value follows the disk.
  rerender(<ManuscriptEditor path="main.tex" value={"Mine. One.\nTheirs.\n"} onChange={onChange} />)
  expect(view.state.doc.toString()).toBe("Mine. One.\nTheirs.\n")
  act(() => void undo(view))
  expect(view.state.doc.toString()).toBe("One.\nTheirs.\n")
})
