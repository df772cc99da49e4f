import { act, cleanup, renderHook } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import type { EngineClient } from "../core/engine/engineClient"
import { installFakeBridge, type FakeBridge } from "../test-support/fakeBridge"
import { useBibtexExport } from "./useBibtexExport"

let bridge: FakeBridge
afterEach(() => {
  cleanup()
  bridge.uninstall()
})

const BIB = "@article{a,\n  title = {{A}}\n}\n"
const engineWith = (content: string | Error, asked: unknown[] = []) =>
  ({
    admin: {
      exportReferences: async (...args: unknown[]) => {
        asked.push(args)
        if (content instanceof Error) throw content
        return { content }
      },
    },
  }) as unknown as EngineClient

type Case = [string, string | Error, () => unknown, string, number]
const refuse = (): never => {
  throw "No such directory"
}
it.each<Case>([
  ["a chosen path", BIB, () => "/home/me/references.bib", "Saved to /home/me/references.bib", 1],
  ["a cancelled dialog", BIB, () => null, "Export cancelled.", 1],
  ["papers deleted meanwhile", "  \n", () => "/never", "Nothing to export — those references no longer exist.", 0],
  ["a dialog that fails", BIB, refuse, "Export failed: No such directory", 1],
  [
    "an engine that fails",
    new Error("Unsupported export format: x"),
    () => null,
    "Export failed: Unsupported export format: x",
    0,
  ],
])("exports the selection through the save dialog: %s", async (_, content, answer, status, dialogs) => {
  bridge = installFakeBridge({ library_save_text_file: answer })
  const asked: unknown[] = []
  const { result } = renderHook(() => useBibtexExport(engineWith(content, asked)))
  await act(() => result.current.run({ filename: "references.bib", paperIds: ["p1", "p2"] }))
  expect(asked).toEqual([["bibtex", ["p1", "p2"]]])
  expect(bridge.fake.callsOf("library_save_text_file")).toEqual(
    dialogs ? [{ defaultName: "references.bib", content: BIB }] : [],
  )
  expect(result.current).toMatchObject({ status, exporting: false })
})
