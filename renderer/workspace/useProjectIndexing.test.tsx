import { afterEach, expect, it, vi } from "vitest"
import { act, cleanup, renderHook } from "@testing-library/react"
import type { EngineClient, EngineJob } from "../core/engine/engineClient"
import { INDEX_POLL_MS, useProjectIndexing } from "./useProjectIndexing"

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

// An engine whose index job answers the given states one poll after another.
function engineWith(states: EngineJob[]) {
  const started = vi.fn(async (_body: unknown) => states[0])
  let poll = 1
  const polled = vi.fn(async () => states[Math.min(poll++, states.length - 1)])
  return {
    client: { indexing: { project: started }, jobs: { get: polled } } as unknown as EngineClient,
    started,
    polled,
  }
}

const tick = () => act(async () => void (await vi.advanceTimersByTimeAsync(INDEX_POLL_MS)))

it("follows the job every 800 ms until it completes, forcing a re-index after an outside change", async () => {
  vi.useFakeTimers()
  const { client, started, polled } = engineWith([
    { id: "j1", status: "queued" },
    { id: "j1", status: "running", detail: "3 of 9 files" },
    { id: "j1", status: "completed", detail: "9 files" },
  ])
  const { result, rerender } = renderHook(({ changes }) => useProjectIndexing(client, "/p", changes), {
    initialProps: { changes: 0 },
  })
  await act(async () => {})
  expect(result.current).toEqual({ status: "indexing", detail: null })
  await tick()
  expect(result.current).toEqual({ status: "indexing", detail: "3 of 9 files" })
  await tick()
  expect(result.current).toEqual({ status: "done", detail: "9 files" })
  await tick()
  expect(polled).toHaveBeenCalledTimes(2)

  rerender({ changes: 1 })
  expect(started.mock.calls.map(([body]) => body)).toEqual([
    { project_root: "/p", force: false },
    { project_root: "/p", force: true },
  ])
})

it("stops polling when the project closes, and a late answer changes nothing", async () => {
  vi.useFakeTimers()
  const { client, polled } = engineWith([{ id: "j1", status: "running" }])
  const { result, rerender } = renderHook(({ root }) => useProjectIndexing(client, root, 0), {
    initialProps: { root: "/p" as string | null },
  })
  await act(async () => {})
  rerender({ root: null })
  await tick()
  await tick()
  expect(polled).not.toHaveBeenCalled()
  expect(result.current).toEqual({ status: "idle", detail: null })
})
