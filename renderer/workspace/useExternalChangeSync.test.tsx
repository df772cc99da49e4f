import { afterEach, describe, expect, it, vi } from "vitest"
import { cleanup, renderHook, waitFor } from "@testing-library/react"
import type { WorkspaceAgentFileActivity } from "../assistant/presenceEvents"
import type { ProjectBridge } from "../core/project/projectBridge"
import type { ProjectChangedEvent } from "../core/project/projectTypes"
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
    const input = {
      bridge: undefined,
      root: "/p",
      isActive: false,
      refreshFailed: false,
      onExternalChange: () => {},
      openPaths: [],
      anyMissing: () => false,
      refreshTree: async () => null,
    }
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

describe("another program's changes", () => {
  it("watches the open files, checks only the changed ones, shows where a vanished one went, and stops watching", async () => {
    let changed: (event: ProjectChangedEvent) => void = () => {}
    const watchFiles = vi.fn(async () => {})
    const bridge = {
      watchFiles,
      onChanged: (handler: typeof changed) => {
        changed = handler
        return () => {}
      },
    } as unknown as ProjectBridge
    const check = vi.fn(async (_only?: readonly string[]) => {})
    const refresh = vi.fn(async () => {})
    const refreshTree = vi.fn(async () => null)
    const gone = new Set<string>()
    const props = {
      bridge,
      root: "/p",
      isActive: false,
      refreshFailed: false,
      onExternalChange: vi.fn(),
      check,
      refresh,
      refreshTree,
      anyMissing: (paths: readonly string[]) => paths.some((path) => gone.has(path)),
      openPaths: ["main.tex", "ch/one.tex"],
    }
    const { rerender, unmount } = renderHook((input) => useExternalChangeSync(input), { initialProps: props })
    await waitFor(() => expect(watchFiles).toHaveBeenLastCalledWith("/p", ["main.tex", "ch/one.tex"]))

    changed({ root: "/p", reason: "disk-change", paths: ["ch/one.tex"] })
    await waitFor(() => expect(check).toHaveBeenCalledWith(["ch/one.tex"]))
    expect(refreshTree).not.toHaveBeenCalled()
    gone.add("main.tex")
    changed({ root: "/p", reason: "disk-change", paths: ["main.tex"] })
    await waitFor(() => expect(refreshTree).toHaveBeenCalledTimes(1))
    // A file another program made beside the open ones shows in the tree.
    changed({ root: "/p", reason: "disk-change", paths: ["ch/two.tex"] })
    await waitFor(() => expect(refreshTree).toHaveBeenCalledTimes(2))
    // Neither closes a tab nor re-indexes: the file's buffer keeps the user's text.
    expect(refresh).not.toHaveBeenCalled()
    expect(props.onExternalChange).not.toHaveBeenCalled()

    rerender({ ...props, openPaths: ["main.tex"] })
    await waitFor(() => expect(watchFiles).toHaveBeenLastCalledWith("/p", ["main.tex"]))
    unmount()
    expect(watchFiles).toHaveBeenLastCalledWith("/p", [])
  })
})
