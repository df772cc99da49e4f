import { act, renderHook } from "@testing-library/react"
import type { ReactNode } from "react"
import { expect, it } from "vitest"
import type { EngineClient } from "../core/engine/engineClient"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import { NotificationsProvider } from "../core/shell/Notifications"
import { citedWorkToPaper } from "../core/engine/libraryPaper"
import { useSaveCitedWork } from "./useSaveCitedWork"

const work = citedWorkToPaper({ openalex_id: "W7", title: "Cited" })

function renderSave(add: (body: unknown) => Promise<unknown>) {
  const client = { references: { add } } as unknown as EngineClient
  const wrapper = ({ children }: { children: ReactNode }) => (
    <NotificationsProvider>
      <TestEngineProvider client={client}>{children}</TestEngineProvider>
    </NotificationsProvider>
  )
  return renderHook(() => useSaveCitedWork([]), { wrapper })
}

it("holds the id as saved while the engine stores it, and gives it back when the engine refuses", async () => {
  let refuse!: (reason: unknown) => void
  const { result } = renderSave(() => new Promise((_, no) => (refuse = no)))
  let saving!: Promise<boolean>
  act(() => void (saving = result.current.saveAndWait(work)))
  expect(result.current.saved.has("cited-W7")).toBe(true)
  await act(async () => {
    refuse(new Error("database is locked"))
    await expect(saving).rejects.toThrow("database is locked")
  })
  expect(result.current.saved.has("cited-W7")).toBe(false)
})
