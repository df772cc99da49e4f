import { afterEach, describe, expect, it, vi } from "vitest"
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react"
import {
  ACTIVE_ACTIVITY_MS,
  agentFileActivityLabel,
  FINISHED_ACTIVITY_MS,
  useAgentFileActivity,
  type WorkspaceAgentFileActivity,
} from "./agentFileActivity"
import { WorkspaceTabStrip } from "./WorkspaceTabStrip"
import { editorTab } from "./workspaceTabs"

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

const activity = (over: Partial<WorkspaceAgentFileActivity>): WorkspaceAgentFileActivity => ({
  kind: "writing",
  phase: "active",
  operation: "write",
  relPath: "main.tex",
  root: "/p",
  message: "Writing main.tex",
  at: 0,
  ...over,
})

const announce = (detail: WorkspaceAgentFileActivity) =>
  act(() => void window.dispatchEvent(new CustomEvent("fenk:workspace-agent-file-activity", { detail })))

describe("the assistant's file activity", () => {
  it.each<[Partial<WorkspaceAgentFileActivity>, string]>([
    [{ phase: "failed", operation: "read" }, "Failed"],
    [{ phase: "success", operation: "read", kind: "reading" }, "Read"],
    [{ phase: "success", operation: "check", kind: "reading" }, "Read"],
    [{ phase: "success", operation: "write" }, "Saved"],
    [{ phase: "active", kind: "reading", operation: "read" }, "Reading"],
    [{ phase: "active", kind: "writing", operation: "edit" }, "Writing"],
  ])("%o reads %s", (over, label) => expect(agentFileActivityLabel(activity(over))).toBe(label))

  it("keeps a running activity 30 s after its last update and a finished one 2.2 s; another root's is ignored", () => {
    vi.useFakeTimers()
    const { result } = renderHook(() => useAgentFileActivity("/p/"))
    announce(activity({ relPath: "a.tex" }))
    announce(activity({ relPath: "b.tex", phase: "success" }))
    announce(activity({ relPath: "c.tex", root: "/q" }))
    expect([...result.current.keys()]).toEqual(["a.tex", "b.tex"])
    act(() => void vi.advanceTimersByTime(FINISHED_ACTIVITY_MS))
    expect([...result.current.keys()]).toEqual(["a.tex"])
    act(() => void vi.advanceTimersByTime(ACTIVE_ACTIVITY_MS - FINISHED_ACTIVITY_MS - 1))
    announce(activity({ relPath: "a.tex", message: "still writing" }))
    act(() => void vi.advanceTimersByTime(ACTIVE_ACTIVITY_MS - 1))
    expect(result.current.get("a.tex")?.message).toBe("still writing")
    act(() => void vi.advanceTimersByTime(1))
    expect(result.current.size).toBe(0)
  })

  it("shows on its file's tab, and a middle click closes an inactive tab without activating it", () => {
    const onActivate = vi.fn()
    const onClose = vi.fn()
    const tabs = [editorTab("main.tex"), editorTab("sec/b.tex")].map((tab) => ({ ...tab, preview: false }))
    render(
      <WorkspaceTabStrip
        tabs={tabs}
        activeId="editor:main.tex"
        unsavedPaths={new Set()}
        fileActivityByPath={new Map([["main.tex", activity({ phase: "success", operation: "read" })]])}
        onActivate={onActivate}
        onPin={() => {}}
        onClose={onClose}
      />,
    )
    expect(screen.getByRole("tab", { name: /main\.tex/ }).textContent).toContain("Read")
    fireEvent.mouseDown(screen.getByRole("tab", { name: /b\.tex/ }), { button: 1 })
    expect(onClose).toHaveBeenCalledWith("editor:sec/b.tex")
    expect(onActivate).not.toHaveBeenCalled()
  })
})
