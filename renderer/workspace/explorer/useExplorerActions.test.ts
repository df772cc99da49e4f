import { afterEach, describe, expect, it, vi } from "vitest"
import { cleanup, renderHook } from "@testing-library/react"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { useExplorerActions } from "./useExplorerActions"

afterEach(cleanup)

describe("the explorer's changes", () => {
  it("fail, rather than end as if they had worked, while no project folder is open", async () => {
    const bridge = { createFile: vi.fn(), createFolder: vi.fn(), trash: vi.fn() } as unknown as ProjectBridge
    const input = { refreshAndPrune: async () => {}, renameFile: async () => {}, openPreview: () => {} }
    for (const setUp of [
      { bridge, root: null },
      { bridge: undefined, root: "/p" },
    ]) {
      const { result } = renderHook(() => useExplorerActions({ ...input, ...setUp }))
      await expect(result.current.onCreateFile("", "notes.tex")).rejects.toThrow("No project folder is open.")
      await expect(result.current.onCreateFolder("", "figs")).rejects.toThrow("No project folder is open.")
      await expect(result.current.onTrash("main.tex")).rejects.toThrow("No project folder is open.")
    }
    expect(bridge.createFile).not.toHaveBeenCalled()
  })
})
