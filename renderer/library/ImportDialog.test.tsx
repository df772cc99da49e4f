import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it, vi } from "vitest"
import { installFakeBridge, type FakeBridge } from "../test-support/fakeBridge"
import { ImportDialog } from "./ImportDialog"

let bridge: FakeBridge | undefined
afterEach(() => {
  cleanup()
  bridge?.uninstall()
  bridge = undefined
})

function open() {
  const onImport = vi.fn()
  const onClose = vi.fn()
  render(<ImportDialog onImport={onImport} onClose={onClose} />)
  return { onImport, onClose, dropZone: screen.getByRole("button", { name: /Choose files or drop them here/ }) }
}
const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)))

it.each([
  ["hands the picked PDFs to the queue as paths and closes", ["/home/a.pdf", "/home/b.pdf"], true],
  ["stays open when the picker is cancelled", [], false],
])("in the app, choosing files opens the native PDF picker: %s", async (_, paths, closes) => {
  bridge = installFakeBridge({ library_pick_pdfs: () => paths })
  const { onImport, onClose, dropZone } = open()
  fireEvent.click(dropZone)
  await flush()
  expect(bridge.fake.callsOf("library_pick_pdfs")).toHaveLength(1)
  expect(onImport.mock.calls).toEqual(closes ? [[paths]] : [])
  expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0)
  // The page's own chooser is left to reference lists, which need no path.
  expect(screen.getByLabelText("Choose files to import").getAttribute("accept")).toBe(".bib,.ris,.txt")
})

it("takes a drop of files, and without the app the page's chooser offers PDFs too", () => {
  const { onImport, onClose, dropZone } = open()
  expect(screen.getByLabelText("Choose files to import").getAttribute("accept")).toBe(".bib,.ris,.txt,.pdf")
  expect(screen.queryByRole("button", { name: "Choose .bib, .ris or .txt files" })).toBeNull()
  const files = [new File(["@article{a}"], "a.bib")]
  fireEvent.drop(dropZone, { dataTransfer: { files } })
  expect(onImport).toHaveBeenCalledWith(files)
  expect(onClose).toHaveBeenCalled()
})
