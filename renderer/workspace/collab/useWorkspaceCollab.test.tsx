import { act, cleanup, renderHook, waitFor } from "@testing-library/react"
import { useSyncExternalStore } from "react"
import { afterEach, expect, it } from "vitest"
import { createFileBufferStore } from "../fileBuffers"
import { useWorkspaceCollab } from "./useWorkspaceCollab"

afterEach(cleanup)

/// A local-only session over one project whose disk is a map; writes of either kind land in it.
async function openWindow(disk: Record<string, string>, sessionWrites = true) {
  const files = {
    read: async (_: string, path: string) => disk[path],
    write: async (_: string, path: string, text: string) => void (disk[path] = text),
    writeSessionFile: async (_: string, path: string, text: string) => {
      if (!sessionWrites) throw new Error("disk full")
      disk[path] = text
      return null
    },
    saveVersion: async () => ({ version: null, filesChanged: 0 }),
  }
  const store = createFileBufferStore(files)
  store.setRoot("/p/paper")
  await store.openFile("main.tex")
  const hook = renderHook(() => {
    const { buffers } = useSyncExternalStore(store.subscribe, store.get)
    return useWorkspaceCollab({ root: "/p/paper", store, buffers, bridge: files })
  })
  return { ...hook, store }
}

it("binds open files once the session is ready and keeps their buffers clean and in step", async () => {
  const disk = { "main.tex": "draft" }
  const { result, store } = await openWindow(disk)
  act(() => store.edit("main.tex", "draft, unsaved"))
  act(() => void result.current.collab.start())
  await waitFor(() => expect(result.current.sharedText("main.tex")).not.toBeNull())
  const text = result.current.sharedText("main.tex")!.text
  expect(text.toString()).toBe("draft, unsaved")
  expect(store.get().buffers["main.tex"]).toMatchObject({ content: "draft, unsaved", dirty: false })

  act(() => text.insert(0, "peer: "))
  expect(store.get().buffers["main.tex"]).toMatchObject({ content: "peer: draft, unsaved", dirty: false })

  // A view that is not bound (the continuous manuscript) edits through the shared text.
  act(() => result.current.edit("main.tex", "peer: draft, unsaved!"))
  expect(text.toString()).toBe("peer: draft, unsaved!")
})

it("checks the disk through the session: its own lagging writes are ignored, outside changes come in", async () => {
  const disk: Record<string, string> = { "main.tex": "one" }
  const { result } = await openWindow(disk)
  act(() => void result.current.collab.start())
  await waitFor(() => expect(result.current.sharedText("main.tex")).not.toBeNull())
  const text = result.current.sharedText("main.tex")!.text
  act(() => text.insert(3, " two"))
  await act(() => result.current.check())
  expect(text.toString()).toBe("one two")

  await act(() => result.current.collab.flush())
  expect(disk["main.tex"]).toBe("one two")
  disk["main.tex"] = "changed by another program"
  await act(() => result.current.check())
  expect(text.toString()).toBe("changed by another program")
})

it("keeps what the session could not write when it ends as unsaved edits", async () => {
  const { result, store } = await openWindow({ "main.tex": "one" }, false)
  act(() => void result.current.collab.start())
  await waitFor(() => expect(result.current.sharedText("main.tex")).not.toBeNull())
  act(() => result.current.sharedText("main.tex")!.text.insert(3, " two"))
  act(() => result.current.collab.leave())
  await waitFor(() => expect(result.current.collab.status).toBe("off"))
  expect(store.get().buffers["main.tex"]).toMatchObject({ content: "one two", dirty: true })
})
