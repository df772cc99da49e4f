import { afterEach, describe, expect, it, vi } from "vitest"
import { act, cleanup, renderHook, waitFor } from "@testing-library/react"
import type { ProjectBridge } from "../core/project/projectBridge"
import type { ProjectInfo } from "../core/project/projectTypes"
import { rootName, useWorkspaceProject, type WorkspaceProjectInput } from "./useWorkspaceProject"

afterEach(cleanup)

function setUp(answers: Record<string, ProjectInfo | null>, confirm: () => Promise<boolean> = async () => true) {
  const openRoot = vi.fn(async (root: string) => answers[root] ?? null)
  const bridge = { openRoot, tree: async () => [] } as unknown as ProjectBridge
  const confirmDiscard = vi.fn(confirm)
  const initial: WorkspaceProjectInput = { bridge, openRoot: null, openedProject: null, confirmDiscard }
  const hook = renderHook((props: Partial<WorkspaceProjectInput>) => useWorkspaceProject({ ...initial, ...props }), {
    initialProps: {},
  })
  return { ...hook, openRoot, confirmDiscard }
}

const project = (root: string): ProjectInfo => ({ root, name: rootName(root), tree: [] })

describe("opening a workspace's project", () => {
  it("opens a root once per request, and a new request for the open root changes nothing", async () => {
    const { result, rerender, openRoot } = setUp({ "/p": project("/p") })
    rerender({ openRoot: "/p", openRootRequestId: 1 })
    await waitFor(() => expect(result.current.currentRoot).toBe("/p"))
    rerender({ openRoot: "/p", openRootRequestId: 1 })
    rerender({ openRoot: "/p", openRootRequestId: 2 })
    expect(openRoot).toHaveBeenCalledTimes(1)
  })

  it("asks before another root replaces an open project, and keeps it when the answer is no", async () => {
    let answer = false
    const { result, rerender, openRoot, confirmDiscard } = setUp(
      { "/p": project("/p"), "/q": project("/q") },
      async () => answer,
    )
    rerender({ openRoot: "/p", openRootRequestId: 1 })
    await waitFor(() => expect(result.current.currentRoot).toBe("/p"))
    rerender({ openRoot: "/q", openRootRequestId: 2 })
    await waitFor(() => expect(confirmDiscard).toHaveBeenCalledTimes(1))
    expect(result.current.currentRoot).toBe("/p")
    answer = true
    rerender({ openRoot: "/q", openRootRequestId: 3 })
    await waitFor(() => expect(result.current.currentRoot).toBe("/q"))
    expect(openRoot.mock.calls).toEqual([["/p"], ["/q"]])
  })

  it("shows the folder at once, and drops it when the user declines the consent dialog", async () => {
    let decline = (_: null) => {}
    const { result, rerender } = setUp({})
    const bridge = {
      openRoot: () => new Promise<null>((resolve) => (decline = resolve)),
      tree: async () => [],
    } as unknown as ProjectBridge
    rerender({ bridge, openRoot: "/home/ada/thesis/", openRootRequestId: 1 })
    await waitFor(() => expect(result.current.project?.name).toBe("thesis"))
    expect(result.current.busy).toBe(true)
    await act(async () => decline(null))
    expect(result.current.project).toBeNull()
    expect(result.current.busy).toBe(false)
  })

  it("adopts a project the shell opened without asking the bridge", () => {
    const { result, rerender, openRoot } = setUp({})
    rerender({ openRoot: "/n", openedProject: { ...project("/n"), isNew: true } })
    expect(result.current.project).toMatchObject({ root: "/n", isNew: true })
    expect(openRoot).not.toHaveBeenCalled()
  })
})

describe("keeping a workspace's project current", () => {
  it("keeps the project open when a tree refresh fails, shows the error, and clears it once a refresh works", async () => {
    const tree = vi.fn(async () => [{ type: "file" as const, name: "main.tex", path: "main.tex", editable: true }])
    const { result, rerender } = setUp({})
    const bridge = { openRoot: async () => project("/p"), tree } as unknown as ProjectBridge
    rerender({ bridge, openRoot: "/p", openRootRequestId: 1 })
    await waitFor(() => expect(result.current.currentRoot).toBe("/p"))

    tree.mockRejectedValueOnce(new Error("engine is restarting"))
    await act(() => expect(result.current.refreshTree()).rejects.toThrow("engine is restarting"))
    expect(result.current.currentRoot).toBe("/p")
    expect(result.current.error).toBe("engine is restarting")
    expect(result.current.refreshFailed).toBe(true)

    await act(() => result.current.refreshTree())
    expect(result.current.error).toBeNull()
    expect(result.current.refreshFailed).toBe(false)
    expect(result.current.project?.tree).toHaveLength(1)
  })
})
