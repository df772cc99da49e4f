import { describe, expect, it, vi } from "vitest"
import { createFileBufferStore } from "../fileBuffers"
import { keepBeforeJoining } from "./keepBeforeJoining"

async function windowWith(disk: Record<string, string>, failWrites = false) {
  const store = createFileBufferStore({
    read: async (_, path) => disk[path],
    write: async (_, path, text) => {
      if (failWrites) throw new Error("disk full")
      disk[path] = text
    },
  })
  store.setRoot("/p/paper")
  for (const path of Object.keys(disk)) await store.openFile(path)
  return store
}

describe("joining a room that already holds files", () => {
  it("saves unsaved typing the room would replace, then the project as the version Before joining", async () => {
    const disk: Record<string, string> = { "main.tex": "draft", "intro.tex": "intro", "notes.tex": "notes" }
    const store = await windowWith(disk)
    store.edit("main.tex", "draft, mine")
    store.edit("intro.tex", "intro, as the room has it")
    store.edit("notes.tex", "notes, mine")
    const room: Record<string, string> = { "main.tex": "draft, theirs", "intro.tex": "intro, as the room has it" }
    const versions: string[] = []
    const saveVersion = vi.fn(async (label: string) => void versions.push(`${label}: ${disk["main.tex"]}`))

    const kept = await keepBeforeJoining({ store, roomText: (path) => room[path], saveVersion })
    expect(kept).toEqual({ kind: "kept", paths: ["main.tex"], conflicts: [] })
    expect(versions).toEqual(["Before joining: draft, mine"])
    // Nothing the room already agrees with, or does not hold, is written.
    expect(disk).toMatchObject({ "intro.tex": "intro", "notes.tex": "notes" })
  })

  it("does nothing when no unsaved typing would be replaced", async () => {
    const store = await windowWith({ "main.tex": "draft" })
    const saveVersion = vi.fn(async () => {})
    expect(await keepBeforeJoining({ store, roomText: () => "theirs", saveVersion })).toBeNull()
    expect(saveVersion).not.toHaveBeenCalled()
  })

  it("reports the files it could not keep, so they stay out of the session", async () => {
    const store = await windowWith({ "main.tex": "draft" }, true)
    store.edit("main.tex", "draft, mine")
    const saveVersion = vi.fn(async () => {})
    const kept = await keepBeforeJoining({ store, roomText: () => "theirs", saveVersion })
    expect(kept).toEqual({ kind: "failed", paths: ["main.tex"], error: "disk full", conflicts: [] })
    expect(saveVersion).not.toHaveBeenCalled()
    expect(store.get().buffers["main.tex"]).toMatchObject({ content: "draft, mine", dirty: true })
  })

  it("never writes over a disk copy that changed under the typing: that file stays out, unsaved", async () => {
    const disk: Record<string, string> = { "main.tex": "draft", "intro.tex": "intro" }
    const store = await windowWith(disk)
    store.edit("main.tex", "draft, mine")
    store.edit("intro.tex", "intro, mine")
    disk["main.tex"] = "draft, as another program left it"
    await store.checkExternal()
    const saveVersion = vi.fn(async () => {})

    const kept = await keepBeforeJoining({ store, roomText: () => "theirs", saveVersion })
    expect(kept).toEqual({ kind: "kept", paths: ["intro.tex"], conflicts: ["main.tex"] })
    expect(disk).toEqual({ "main.tex": "draft, as another program left it", "intro.tex": "intro, mine" })
    expect(store.get().buffers["main.tex"]).toMatchObject({ content: "draft, mine", dirty: true })

    // With nothing else to keep, no version is saved either.
    store.edit("intro.tex", "intro, mine again")
    store.resolveConflict("intro.tex", "mine")
    const only = await keepBeforeJoining({
      store,
      roomText: (path) => (path === "main.tex" ? "theirs" : undefined),
      saveVersion,
    })
    expect(only).toEqual({ kind: "kept", paths: [], conflicts: ["main.tex"] })
    expect(saveVersion).toHaveBeenCalledTimes(1)
  })
})
