import { afterEach, describe, expect, it, vi } from "vitest"
import { act, cleanup, renderHook, screen } from "@testing-library/react"
import type { ReactNode } from "react"
import { NotificationsProvider } from "../../core/shell/Notifications"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { useVersionRestore } from "./useVersionRestore"

afterEach(cleanup)

const VERSION = { version: { hash: "b".repeat(40) }, filesChanged: 1 }

function setUp(restored: unknown) {
  const steps: string[] = []
  const bridge = {
    restoreVersion: vi.fn(async () => {
      steps.push("restore")
      return restored
    }),
  } as unknown as ProjectBridge
  const input = {
    bridge,
    root: "/p",
    prepareSnapshot: async () => void steps.push("snapshot"),
    afterRestore: async () => void steps.push("after"),
  }
  const wrapper = ({ children }: { children: ReactNode }) => <NotificationsProvider>{children}</NotificationsProvider>
  const hook = renderHook(() => useVersionRestore(input), { wrapper })
  return { ...hook, steps }
}

async function restore(result: { current: ReturnType<typeof useVersionRestore> }) {
  act(() => result.current.requestVersionRestore({ hash: "a".repeat(40), label: "First draft" }))
  await act(() => result.current.runVersionRestore())
}

describe("restoring a version", () => {
  it("snapshots the work first, then restores, runs the after-restore steps and says the work was kept", async () => {
    const { result, steps } = setUp(VERSION)
    await restore(result)
    expect(steps).toEqual(["snapshot", "restore", "after"])
    expect(result.current.candidate).toBeNull()
    screen.getByText('Restored "First draft" — your previous work was saved as a new version.')
  })

  it.each([
    ["false", false],
    ["missing", undefined],
  ])("keeps the dialog with its reason when the result is %s", async (_, answer) => {
    const { result, steps } = setUp(answer)
    await restore(result)
    expect(steps).toEqual(["snapshot", "restore"])
    expect(result.current.restoreError).toBe("Restore is unavailable for this folder.")
    expect(result.current.candidate).not.toBeNull()
    expect(screen.queryByText(/^Restored/)).toBeNull()
  })
})
