import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { EncodedFile } from "../core/bridge/libraryBridge"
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

it("in the app, choosing files opens the native picker: PDFs go to the queue as paths, lists as the files the shell read", async () => {
  const bib = "@article{a, title={A}}"
  bridge = installFakeBridge({
    library_pick_import_files: () => [
      { path: "/home/a.pdf", name: "a.pdf" },
      { path: "/home/refs.bib", name: "refs.bib", contentBase64: btoa(bib) },
      {
        path: "/home/locked.ris",
        name: "locked.ris",
        error: "cannot read locked.ris: Permission denied (os error 13)",
      },
    ],
  })
  const { onImport, onClose, dropZone } = open()
  fireEvent.click(dropZone)
  await flush()
  expect(bridge.fake.callsOf("library_pick_import_files")).toHaveLength(1)
  const [[items]] = onImport.mock.calls
  expect(items[0]).toBe("/home/a.pdf")
  expect(items[1]).toBeInstanceOf(EncodedFile) // A File carrying the shell's Base64, handed on as it is.
  expect([items[1].name, items[1].base64]).toEqual(["refs.bib", btoa(bib)])
  expect(items).toHaveLength(2)
  expect(onClose).toHaveBeenCalledTimes(1)
  // One chooser takes every format: no second button for reference lists.
  expect(screen.queryByRole("button", { name: "Choose .bib, .ris or .txt files" })).toBeNull()
})

it("in the app, a cancelled picker leaves the dialog open", async () => {
  bridge = installFakeBridge({ library_pick_import_files: () => [] })
  const { onImport, onClose, dropZone } = open()
  fireEvent.click(dropZone)
  await flush()
  expect(onImport).not.toHaveBeenCalled()
  expect(onClose).not.toHaveBeenCalled()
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
