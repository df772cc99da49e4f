import { afterEach, describe, expect, it, vi } from "vitest"
import {
  CHANGED_ON_DISK,
  MOVED_ON_DISK,
  createFileBufferStore,
  dirtyPaths,
  hasConflicts,
  keepsBoth,
  textSha256,
  TYPING_LONGEST_MS,
  TYPING_QUIET_MS,
  type BufferFiles,
} from "./fileBuffers"

// A project on a fake disk whose writes can be held open, to type while a save is running.
function fakeDisk(files: Record<string, string>) {
  const disk = { ...files }
  let hold: Promise<void> | null = null
  let release = () => {}
  const bridge: BufferFiles = {
    read: async (_root, path) => {
      if (!(path in disk)) throw new Error(`cannot read ${path}: No such file or directory (os error 2)`)
      return disk[path]
    },
    // As the engine: a write naming the text it was loaded from is refused once the file holds another.
    write: async (_root, path, content, expected) => {
      if (hold) await hold
      if (expected !== undefined && !(path in disk)) throw new Error(MOVED_ON_DISK)
      if (expected !== undefined && (await textSha256(disk[path])) !== expected) throw new Error(CHANGED_ON_DISK)
      disk[path] = content
    },
  }
  const holdWrites = () => (hold = new Promise((resolve) => (release = resolve)))
  return { disk, bridge, holdWrites, release: () => release() }
}

async function opened(files: Record<string, string>, path = "main.tex") {
  const fake = fakeDisk(files)
  const written: string[] = []
  const store = createFileBufferStore(fake.bridge, (_root, p) => written.push(p))
  store.setRoot("/p")
  await store.openFile(path)
  return { ...fake, store, written, buffer: () => store.get().buffers[path] }
}

describe("saving", () => {
  it("writes a dirty buffer and makes it clean, and announces the write", async () => {
    const { store, disk, buffer, written } = await opened({ "main.tex": "a" })
    store.edit("main.tex", "ab")
    await store.save("main.tex")
    expect(disk["main.tex"]).toBe("ab")
    expect(buffer()).toEqual({ content: "ab", dirty: false, lastDisk: "ab", conflictDisk: null })
    expect(written).toEqual(["main.tex"])
  })

  it("keeps text typed during the write dirty, and the write's own disk text raises no conflict", async () => {
    const { store, disk, buffer, holdWrites, release } = await opened({ "main.tex": "a" })
    store.edit("main.tex", "ab")
    holdWrites()
    const saving = store.save("main.tex")
    store.edit("main.tex", "abc")
    release()
    await saving
    expect(buffer()).toEqual({ content: "abc", dirty: true, lastDisk: "ab", conflictDisk: null })
    // The project:changed of that very write makes the workspace check the disk.
    await store.checkExternal()
    expect(disk["main.tex"]).toBe("ab")
    expect(buffer()).toEqual({ content: "abc", dirty: true, lastDisk: "ab", conflictDisk: null })
    expect(hasConflicts(store.get())).toBe(false)
  })

  it("leaves a failed save dirty, keeps its error and rethrows", async () => {
    const { store, bridge, buffer } = await opened({ "main.tex": "a" })
    bridge.write = async () => {
      throw new Error("cannot write main.tex: Permission denied (os error 13)")
    }
    store.edit("main.tex", "ab")
    await expect(store.save("main.tex")).rejects.toThrow("Permission denied")
    expect(buffer().dirty).toBe(true)
    expect(store.get().error).toBe("cannot write main.tex: Permission denied (os error 13)")
  })
})

describe("changes on disk", () => {
  it("a save over a change it has not shown writes nothing and shows the change as a conflict", async () => {
    const { store, disk, buffer } = await opened({ "main.tex": "one\ntwo\nthree\n" })
    store.edit("main.tex", "one, typed\ntwo\nthree\n")
    disk["main.tex"] = "one\ntwo\nthree\nappended by a script\n"
    await expect(store.save("main.tex")).rejects.toThrow(CHANGED_ON_DISK)
    expect(disk["main.tex"]).toBe("one\ntwo\nthree\nappended by a script\n")
    expect(buffer()).toEqual({
      content: "one, typed\ntwo\nthree\n",
      dirty: true,
      lastDisk: "one\ntwo\nthree\n",
      conflictDisk: "one\ntwo\nthree\nappended by a script\n",
    })
    store.resolveConflict("main.tex", "mine")
    await store.save("main.tex")
    expect(disk["main.tex"]).toBe("one, typed\ntwo\nthree\nappended by a script\n")
  })

  it("a file moved away marks its buffer, is not made again by a save, and is at the user's word", async () => {
    const { store, disk, buffer } = await opened({ "ch/one.tex": "one" }, "ch/one.tex")
    store.edit("ch/one.tex", "one, typed")
    delete disk["ch/one.tex"]
    await store.checkExternal(undefined, ["ch/one.tex"])
    expect(buffer()).toMatchObject({ content: "one, typed", dirty: true, missing: true })
    await expect(store.save("ch/one.tex")).rejects.toThrow(MOVED_ON_DISK)
    expect("ch/one.tex" in disk).toBe(false)

    // Back in its place: the mark goes.
    disk["ch/one.tex"] = "one"
    await store.checkExternal()
    expect(buffer()).toEqual({ content: "one, typed", dirty: true, lastDisk: "one", conflictDisk: null })
    delete disk["ch/one.tex"]
    await expect(store.save("ch/one.tex")).rejects.toThrow(MOVED_ON_DISK)
    expect(buffer().missing).toBe(true)
    await store.save("ch/one.tex", { again: true })
    expect(disk["ch/one.tex"]).toBe("one, typed")
    expect(buffer()).toEqual({ content: "one, typed", dirty: false, lastDisk: "one, typed", conflictDisk: null })
  })

  it.each([
    [
      "a clean buffer takes the disk text silently",
      false,
      { content: "disk", dirty: false, lastDisk: "disk", conflictDisk: null },
    ],
    [
      "a dirty buffer keeps its text and holds the disk text as a conflict",
      true,
      { content: "mine", dirty: true, lastDisk: "a", conflictDisk: "disk" },
    ],
  ])("%s", async (_, edited, expected) => {
    const { store, disk, buffer } = await opened({ "main.tex": "a" })
    if (edited) store.edit("main.tex", "mine")
    disk["main.tex"] = "disk"
    await store.checkExternal()
    expect(buffer()).toEqual(expected)
    // The same disk text seen again changes nothing.
    const before = store.get()
    await store.checkExternal()
    expect(store.get()).toBe(before)
  })

  it("a conflict whose change the other program took back stands against the disk's text, which loading the disk brings", async () => {
    const { store, disk, buffer } = await opened({ "main.tex": "a" })
    store.edit("main.tex", "mine")
    disk["main.tex"] = "disk"
    await store.checkExternal()
    disk["main.tex"] = "a"
    await store.checkExternal()
    expect(buffer()).toEqual({ content: "mine", dirty: true, lastDisk: "a", conflictDisk: "a" })
    store.resolveConflict("main.tex", "disk")
    expect(buffer()).toEqual({ content: "a", dirty: false, lastDisk: "a", conflictDisk: null })
  })

  it("keeping my edits accepts the disk text once, stays dirty, and saving then overwrites the disk", async () => {
    const { store, disk, buffer } = await opened({ "main.tex": "a" })
    store.edit("main.tex", "mine")
    disk["main.tex"] = "disk"
    await store.checkExternal()
    store.resolveConflict("main.tex", "mine")
    expect(buffer()).toEqual({ content: "mine", dirty: true, lastDisk: "disk", conflictDisk: null })
    await store.checkExternal()
    expect(buffer().conflictDisk).toBeNull()
    await store.save("main.tex")
    expect(disk["main.tex"]).toBe("mine")
    expect(buffer().dirty).toBe(false)
  })

  it("keeping my edits keeps the disk's change too when the two touch different lines", async () => {
    const { store, disk, buffer } = await opened({ "main.tex": "one\ntwo\nthree\nfour\n" })
    store.edit("main.tex", "one, typed\ntwo\nthree\nfour\n")
    disk["main.tex"] = "one\ntwo\nthree\nfour, by the assistant\n"
    await store.checkExternal()
    expect(keepsBoth(buffer())).toBe(true)
    store.resolveConflict("main.tex", "mine")
    expect(buffer()).toEqual({
      content: "one, typed\ntwo\nthree\nfour, by the assistant\n",
      dirty: true,
      lastDisk: "one\ntwo\nthree\nfour, by the assistant\n",
      conflictDisk: null,
    })
  })

  it("loading the disk version drops my edits", async () => {
    const { store, disk, buffer } = await opened({ "main.tex": "a" })
    store.edit("main.tex", "mine")
    disk["main.tex"] = "disk"
    await store.checkExternal()
    store.resolveConflict("main.tex", "disk")
    expect(buffer()).toEqual({ content: "disk", dirty: false, lastDisk: "disk", conflictDisk: null })
  })

  it("a conflict refuses a version snapshot; without one every dirty buffer is saved", async () => {
    const { store, disk } = await opened({ "main.tex": "a", "b.tex": "b" })
    await store.openFile("b.tex")
    store.edit("main.tex", "mine")
    store.edit("b.tex", "b2")
    disk["main.tex"] = "disk"
    await store.checkExternal()
    await expect(store.saveAllForSnapshot()).rejects.toThrow(
      "Resolve disk conflicts before saving or restoring a version.",
    )
    store.resolveConflict("main.tex", "mine")
    await store.saveAllForSnapshot()
    expect(disk).toEqual({ "main.tex": "mine", "b.tex": "b2" })
    expect(dirtyPaths(store.get())).toEqual([])
  })
})

describe("the project's buffers", () => {
  it("a renamed file or folder carries its unsaved edits and conflicts to the new path", async () => {
    const { store } = await opened({ "main.tex": "a", "sec/intro.tex": "i" })
    await store.openFile("sec/intro.tex")
    store.edit("main.tex", "typed")
    store.edit("sec/intro.tex", "typed too")
    store.rename("main.tex", "paper.tex")
    store.rename("sec", "chapters")
    expect(store.get().buffers).toEqual({
      "paper.tex": { content: "typed", dirty: true, lastDisk: "a", conflictDisk: null },
      "chapters/intro.tex": { content: "typed too", dirty: true, lastDisk: "i", conflictDisk: null },
    })
  })

  it("another root empties the buffers, and a load answered for the old root is dropped", async () => {
    const { store, bridge } = await opened({ "main.tex": "a", "b.tex": "b" })
    let answer = (_: string) => {}
    bridge.read = () => new Promise((resolve) => (answer = resolve))
    const loading = store.openFile("b.tex")
    store.setRoot("/q")
    answer("late")
    await loading
    expect(store.get()).toEqual({ buffers: {}, busy: false, error: null })
  })

  it("many files are read side by side and come in as one change, an unreadable one and an open one left as they are", async () => {
    const { store, bridge } = await opened({ "main.tex": "a", "ch/1.tex": "one", "ch/2.tex": "two" })
    store.edit("main.tex", "typed")
    const asked: string[] = []
    const answers: (() => void)[] = []
    const read = bridge.read
    bridge.read = (root, path) => {
      asked.push(path)
      return new Promise((resolve, reject) => answers.push(() => read(root, path).then(resolve, reject)))
    }
    let changes = 0
    store.subscribe(() => changes++)
    const loading = store.openFiles(["ch/1.tex", "ch/2.tex", "gone.tex", "main.tex", "ch/1.tex"])
    expect(asked).toEqual(["ch/1.tex", "ch/2.tex", "gone.tex"]) // All asked before any answers.
    for (const answer of answers) answer()
    await loading
    expect(changes).toBe(1)
    expect(Object.keys(store.get().buffers).sort()).toEqual(["ch/1.tex", "ch/2.tex", "main.tex"])
    expect(store.get().buffers["main.tex"].content).toBe("typed")
  })

  it("a file of CR LF line ends is edited with LF ends, as the editors hold text, and keeps its own on disk", async () => {
    const { store, disk, buffer } = await opened({ "main.tex": "One\r\nTwo\r\n", "b.tex": "Mixed\r\nends\n" })
    expect(buffer().content).toBe("One\nTwo\n")
    store.edit("main.tex", "One\nNew\nTwo\n")
    await store.save("main.tex") // Over the hash of the disk's own text.
    expect(disk["main.tex"]).toBe("One\r\nNew\r\nTwo\r\n")
    disk["main.tex"] = "Outside\r\n"
    await store.checkExternal()
    expect(buffer()).toEqual({ content: "Outside\n", dirty: false, lastDisk: "Outside\n", conflictDisk: null })
    // Another program moved the file to LF ends: the next save follows it. In a mix of both, each line keeps its own.
    disk["main.tex"] = "Outside\nLF\n"
    await store.checkExternal()
    store.edit("main.tex", "Outside\nLF\nMore\n")
    await store.save("main.tex")
    expect(disk["main.tex"]).toBe("Outside\nLF\nMore\n")
    await store.openFile("b.tex")
    expect(store.get().buffers["b.tex"].content).toBe("Mixed\nends\n")
    store.edit("b.tex", "Mixed up\nends\n")
    await store.save("b.tex")
    expect(disk["b.tex"]).toBe("Mixed up\r\nends\n")
    store.edit("b.tex", "Mixed up\nends\nagain\n")
    await store.save("b.tex") // Over the hash of the text it wrote.
    expect(disk["b.tex"]).toBe("Mixed up\r\nends\nagain\n")
  })

  it("a file that cannot be read gets no buffer, and the error is kept", async () => {
    const { store } = await opened({ "main.tex": "a" })
    await store.openFile("gone.tex")
    expect(store.get().buffers["gone.tex"]).toBeUndefined()
    expect(store.get().error).toMatch(/^cannot read gone.tex/)
    store.edit("gone.tex", "lost")
    expect(store.get().buffers["gone.tex"]).toBeUndefined()
  })
})

describe("typing", () => {
  afterEach(() => void vi.useRealTimers())

  it("has every key at once, and tells its listeners when the buffer becomes unsaved, when typing pauses, at least every second and before a click", async () => {
    const { store, buffer } = await opened({ "main.tex": "a" })
    vi.useFakeTimers()
    let heard = 0
    store.subscribe(() => heard++)
    let text = "a"
    const type = (keys: number) => {
      for (let key = 0; key < keys; key++) {
        store.edit("main.tex", (text += "b"))
        vi.advanceTimersByTime(TYPING_QUIET_MS / 2)
      }
    }

    type(5)
    expect(buffer().content).toBe("abbbbb")
    expect(heard).toBe(1) // Unsaved from the first key.
    vi.advanceTimersByTime(TYPING_QUIET_MS)
    expect(heard).toBe(2) // The pause.
    type((TYPING_LONGEST_MS / TYPING_QUIET_MS) * 2 + 4)
    expect(heard).toBe(3) // A second of keys without a pause.
    vi.advanceTimersByTime(TYPING_QUIET_MS)
    expect(heard).toBe(4)
    // A click comes: what it acts on is drawn from the keys typed so far.
    type(1)
    store.flushTyping()
    store.flushTyping()
    expect(heard).toBe(5)

    // Anything else is told at once, the keys before it with it.
    type(1)
    store.discard("main.tex")
    expect(heard).toBe(6)
    expect(buffer().content).toBe("a")
    vi.advanceTimersByTime(TYPING_LONGEST_MS)
    expect(heard).toBe(6)
  })
})
