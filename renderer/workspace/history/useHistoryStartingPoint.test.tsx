import { renderHook, waitFor } from "@testing-library/react"
import { expect, it, vi } from "vitest"
import type { VersionEntry } from "../../core/project/projectTypes"
import { useHistoryStartingPoint } from "./useHistoryStartingPoint"

const version = { hash: "a".repeat(40), shortHash: "aaaaaaa", date: "", message: "Draft", kind: "change" } as const

it("saves the starting point of a project without history once it has files, and leaves a history alone", async () => {
  const lists: Record<string, VersionEntry[]> = { "/fresh": [], "/kept": [version] }
  const bridge = {
    listVersions: vi.fn(async (root: string) => lists[root]),
    saveVersion: vi.fn(async () => ({ version, filesChanged: 1 })),
  }
  const changed = vi.fn()
  window.addEventListener("wq:versions-changed", changed)
  const { rerender } = renderHook(({ root, hasFiles }) => useHistoryStartingPoint(bridge, root, hasFiles), {
    initialProps: { root: "/fresh", hasFiles: false },
  })
  expect(bridge.listVersions).not.toHaveBeenCalled()

  rerender({ root: "/fresh", hasFiles: true })
  await waitFor(() => expect(bridge.saveVersion).toHaveBeenCalledWith("/fresh", "Starting point"))
  await waitFor(() => expect(changed).toHaveBeenCalled())

  rerender({ root: "/kept", hasFiles: true })
  await waitFor(() => expect(bridge.listVersions).toHaveBeenCalledWith("/kept"))
  expect(bridge.saveVersion).toHaveBeenCalledTimes(1)
  window.removeEventListener("wq:versions-changed", changed)
})
