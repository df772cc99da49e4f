import { act, renderHook } from "@testing-library/react"
import type { ReactNode } from "react"
import { afterEach, expect, it } from "vitest"
import type { EngineClient } from "../../core/engine/engineClient"
import { installFakeBridge, type FakeBridge } from "../../test-support/fakeBridge"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import { storedPdfPath } from "../storedPdfPaths"
import { usePdfAttach } from "./usePdfAttach"

let bridge: FakeBridge | undefined
afterEach(() => bridge?.uninstall())

const stored = { path: "/data/pdfs/p1/a.pdf" }

it.each([
  ["cancelling the dialog leaves nothing to say", () => null, { id: "j", status: "queued" }, false, "idle", null],
  [
    "a job that ends failed gives its detail",
    () => stored,
    { id: "j", status: "failed", detail: "No text" },
    false,
    "failed",
    "No text",
  ],
  [
    "a cancelled job without detail",
    () => stored,
    { id: "j", status: "cancelled" },
    false,
    "failed",
    "Indexing cancelled",
  ],
  ["a started job is done here; the queue follows it", () => stored, { id: "j", status: "queued" }, true, "done", null],
  [
    "a refused dialog gives the host's message",
    () => Promise.reject("not a PDF"),
    { id: "j", status: "queued" },
    false,
    "failed",
    "not a PDF",
  ],
])("%s", async (_, dialog, job, ok, status, error) => {
  bridge = installFakeBridge({ library_attach_pdf: dialog })
  const tracked: string[] = []
  const client = { indexing: { paper: async () => job } } as unknown as EngineClient
  const wrapper = ({ children }: { children: ReactNode }) => (
    <TestEngineProvider client={client}>{children}</TestEngineProvider>
  )
  const { result } = renderHook(() => usePdfAttach((started) => tracked.push(started.id)), { wrapper })
  let answer: boolean | undefined
  await act(async () => void (answer = await result.current.attach("p1", "One")))
  expect([answer, result.current.status, result.current.error]).toEqual([ok, status, error])
  if (ok) expect([storedPdfPath("p1"), tracked]).toEqual([stored.path, ["j"]])
})

it("without an engine the attach fails at once", async () => {
  const { result } = renderHook(() => usePdfAttach())
  await act(async () => void (await result.current.attach("p1", "One")))
  expect([result.current.status, result.current.error]).toEqual(["failed", "Engine is not connected"])
})
