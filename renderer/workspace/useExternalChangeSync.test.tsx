import { afterEach, describe, expect, it, vi } from "vitest"
import { cleanup, renderHook, waitFor } from "@testing-library/react"
import type { WorkspaceAgentFileActivity } from "../assistant/presenceEvents"
import { useExternalChangeSync } from "./useExternalChangeSync"

afterEach(cleanup)

const announce = (activity: Partial<WorkspaceAgentFileActivity>) =>
  window.dispatchEvent(
    new CustomEvent("fenk:workspace-agent-file-activity", {
      detail: {
        kind: "writing",
        phase: "success",
        operation: "edit",
        relPath: "main.tex",
        message: "",
        at: 1,
        ...activity,
      },
    }),
  )

describe("the assistant's writes", () => {
  it("check the open files when a write in this root finishes, and refresh the tree when it may add a file", async () => {
    const check = vi.fn(async () => {})
    const refresh = vi.fn(async () => {})
    const input = { bridge: undefined, root: "/p", isActive: false, refreshFailed: false, onExternalChange: () => {} }
    renderHook(() => useExternalChangeSync({ ...input, check, refresh }))

    announce({ root: "/elsewhere" })
    announce({ root: "/p", phase: "active" })
    announce({ root: "/p", kind: "reading", operation: "read" })
    expect(check).not.toHaveBeenCalled()

    announce({ root: "/p/" })
    await waitFor(() => expect(check).toHaveBeenCalledTimes(1))
    expect(refresh).not.toHaveBeenCalled()
    announce({ root: "/p", operation: "create", relPath: "notes/new.md" })
    await waitFor(() => expect(check).toHaveBeenCalledTimes(2))
    expect(refresh).toHaveBeenCalledTimes(1)
  })
})
