import YProvider from "y-partyserver/provider"
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from "y-protocols/awareness"
import { WebSocket as NodeWebSocket } from "ws"
import * as Y from "yjs"
import { afterEach, describe, expect, it, vi } from "vitest"
import { startCollabSyncServer, type CollabSyncServer } from "../../test-support/collabSyncServer.mjs"
import { pendingSaves } from "../../core/shell/pendingSaves"
import { createLiveCollab, type LiveCollab, type LiveCollabDeps } from "./liveCollab"

type Write = { root: string; path: string; text: string }

const opened: LiveCollab[] = []
const servers: CollabSyncServer[] = []
afterEach(async () => {
  for (const collab of opened.splice(0)) collab.dispose()
  for (const server of servers.splice(0)) await server.close()
})

async function syncServer(port = 0) {
  const server = await startCollabSyncServer({ port })
  servers.push(server)
  return server
}

/// A window's session on `root` with a recording bridge; `fail` makes writes of those paths reject.
function liveWindow(root: string, server: string, more: Partial<LiveCollabDeps> = {}, fail = new Set<string>()) {
  const writes: Write[] = []
  const collab = createLiveCollab({
    bridge: () => ({
      writeSessionFile: async (root, path, text) => {
        if (fail.has(path)) throw new Error("disk full")
        writes.push({ root, path, text })
        return null
      },
    }),
    readServer: () => server,
    createProvider: (host, room, doc, options) =>
      new YProvider(host, room, doc, {
        ...options,
        disableBc: true,
        maxBackoffTime: 200,
        WebSocketPolyfill: NodeWebSocket as unknown as typeof WebSocket,
      }),
    flushDelayMs: 60_000,
    ...more,
  })
  collab.setRoot(root)
  opened.push(collab)
  return { collab, writes, state: () => collab.get() }
}

const shared = (w: ReturnType<typeof liveWindow>, path: string) => w.state().session!.getText(path)!

describe("a session through a sync server", () => {
  it("joins by invite, shares edits both ways and writes each changed file once", async () => {
    const server = await syncServer()
    const a = liveWindow("/home/ann/paper", server.url)
    const roomId = a.collab.start()
    expect(a.state().status).toBe("connecting")
    await vi.waitFor(() => expect(a.state().status).toBe("connected"))
    expect(a.state().invite).toMatch(/^wq-[0-9a-f]{32}#[0-9a-f]{32}$/)
    expect(a.state().invite!.startsWith(`${roomId}#`)).toBe(true)
    a.state().openShared("main.tex", "Hello", "Hello")!
    a.state().openShared("refs.bib", "@misc{x}", "@misc{x}")!

    const b = liveWindow("/home/bob/paper", server.host)
    b.collab.start(a.state().invite!)
    await vi.waitFor(() => expect(b.state().ready).toBe(true))
    expect(b.state().status).toBe("connected")
    const secret = a.state().invite!.split("#")[1]
    expect(server.connections).toEqual([
      { roomId, secret },
      { roomId, secret },
    ])
    await vi.waitFor(() => expect(b.state().participants).toHaveLength(2))

    shared(b, "main.tex").insert(5, ", world")
    await vi.waitFor(() => expect(shared(a, "main.tex").toString()).toBe("Hello, world"))

    await a.collab.flush()
    expect(a.writes).toEqual([{ root: "/home/ann/paper", path: "main.tex", text: "Hello, world" }])
    await b.collab.flush()
    expect(b.writes.map((w) => w.path)).toEqual(["main.tex", "refs.bib"])
    await b.collab.flush()
    expect(b.writes).toHaveLength(2)
  })

  it("writes 1500 ms after the last change, not on every change", async () => {
    const server = await syncServer()
    const a = liveWindow("/p/paper", server.url, { flushDelayMs: 30 })
    a.collab.start()
    await vi.waitFor(() => expect(a.state().ready).toBe(true))
    const text = a.state().openShared("a.tex", "", "")!
    for (const letter of "abc") text.insert(text.length, letter)
    await vi.waitFor(() => expect(a.writes).toHaveLength(1))
    expect(a.writes[0].text).toBe("abc")
  })

  it("never writes a room of another project; a folder of the same name elsewhere shares it", async () => {
    const server = await syncServer()
    const a = liveWindow("/home/ann/paper", server.url)
    a.collab.start()
    await vi.waitFor(() => expect(a.state().ready).toBe(true))
    a.state().openShared("main.tex", "Ann's", "")

    const other = liveWindow("C:\\Users\\bob\\thesis\\", server.url)
    other.collab.start(a.state().invite!)
    await vi.waitFor(() => expect(other.state().status).toBe("mismatch"))
    expect(other.state().ready).toBe(false)
    expect(other.state().openShared("main.tex", "", "")).toBeNull()
    await other.collab.leave()
    expect(other.writes).toEqual([])
    expect(other.state().status).toBe("off")

    const same = liveWindow("C:\\Users\\bob\\paper", server.url)
    same.collab.start(a.state().invite!)
    await vi.waitFor(() => expect(same.state().status).toBe("connected"))
  })

  it("shows an unreachable server as an error until a sync succeeds", async () => {
    const probe = await startCollabSyncServer()
    const port = Number(probe.host.split(":")[1])
    await probe.close()
    const a = liveWindow("/p/paper", `http://127.0.0.1:${port}/`, { syncTimeoutMs: 50 })
    a.collab.start()
    await vi.waitFor(() => expect(a.state().status).toBe("error"))
    await new Promise((resolve) => setTimeout(resolve, 500)) // Several of the provider's retries fail meanwhile.
    expect(a.state().status).toBe("error")

    await syncServer(port)
    await vi.waitFor(() => expect(a.state().status).toBe("connected"), { timeout: 5000 })
    expect(a.state().ready).toBe(true)
  })
})

describe("a local-only session", () => {
  it("is ready at once with an invite of the room id alone, and leaving writes the last changes", async () => {
    const a = liveWindow("/p/paper", "")
    a.collab.setUserName("Ann")
    const roomId = a.collab.start()
    expect(a.state()).toMatchObject({ status: "local-only", ready: true, roomId, invite: roomId })
    expect(a.state().participants).toEqual([{ clientId: expect.any(Number), name: "Ann", color: expect.any(String) }])
    expect(a.collab.start("wq-other")).toBe(roomId)
    a.state().openShared("a.tex", "typed", "on disk")
    await a.collab.leave()
    expect(a.writes).toEqual([{ root: "/p/paper", path: "a.tex", text: "typed" }])
    expect(a.state()).toMatchObject({ status: "off", ready: false, roomId: null, session: null, participants: [] })
  })

  it("leaves when the window turns to another project, writing the last changes into the old one", async () => {
    const a = liveWindow("/p/paper", "")
    a.collab.start()
    a.state().openShared("a.tex", "typed", "")
    a.collab.setRoot("/p/thesis")
    await vi.waitFor(() => expect(a.state().status).toBe("off"))
    expect(a.writes).toEqual([{ root: "/p/paper", path: "a.tex", text: "typed" }])
  })

  it("injects only disk texts it did not write itself", async () => {
    const a = liveWindow("/p/paper", "")
    a.collab.start()
    const text = a.state().openShared("a.tex", "one", "one")!
    expect(a.state().unwritten()).toBe(false)
    text.insert(3, " two") // Not flushed yet: the disk still says "one".
    expect(a.state().unwritten()).toBe(true)
    expect(a.state().injectDisk("a.tex", "one")).toBe(false)
    expect(text.toString()).toBe("one two")
    await a.collab.flush()
    expect(a.state().unwritten()).toBe(false)
    expect(a.state().injectDisk("a.tex", "one two")).toBe(false)
    expect(a.state().injectDisk("a.tex", "edited elsewhere")).toBe(true)
    expect(text.toString()).toBe("edited elsewhere")
    expect(a.state().injectDisk("not-shared.tex", "x")).toBe(false)
  })

  it("holds changed files among the pending saves until they are written, so quitting writes them first", async () => {
    const a = liveWindow("/p/paper", "", {}, new Set(["a.tex"]))
    a.collab.start()
    a.state().openShared("a.tex", "typed just before quitting", "")
    expect(pendingSaves.get().map((save) => save.label)).toEqual(["The live session's files"])
    expect(await pendingSaves.flushAll()).toEqual([
      { label: "The live session's files", error: "Could not write 1 live-session file to disk." },
    ])
    a.state().openShared("b.tex", "and more", "")
    a.collab.dispose()
    expect(pendingSaves.get()).toEqual([])

    const b = liveWindow("/p/thesis", "")
    b.collab.start()
    b.state().openShared("c.tex", "typed", "")
    expect(await pendingSaves.flushAll()).toEqual([])
    expect(b.writes).toEqual([{ root: "/p/thesis", path: "c.tex", text: "typed" }])
    expect(pendingSaves.get()).toEqual([])
  })

  it("lists failed writes, fails the flush with their count and retries them next time", async () => {
    const failing = new Set(["a.tex", "b.tex"])
    const a = liveWindow("/p/paper", "", {}, failing)
    a.collab.start()
    for (const path of ["a.tex", "b.tex", "c.tex"]) a.state().openShared(path, path, "")
    await expect(a.collab.flush()).rejects.toThrow("Could not write 2 live-session files to disk.")
    expect(a.state().failedPaths).toEqual(["a.tex", "b.tex"])
    failing.delete("a.tex")
    await expect(a.collab.flush()).rejects.toThrow("Could not write 1 live-session file to disk.")
    expect(a.state().unwritten()).toBe(true)
    failing.clear()
    await a.collab.flush()
    expect(a.state().failedPaths).toEqual([])
    expect(a.state().unwritten()).toBe(false)
    expect(a.writes.map((w) => w.path)).toEqual(["c.tex", "a.tex", "b.tex"])
  })

  it("writes only the plain relative paths of text files that peers put in the room", async () => {
    const a = liveWindow("/p/paper", "")
    a.collab.start()
    const session = a.state().session!
    const paths = ["../escape.tex", "/etc/passwd.txt", "C:/x.tex", "a\\..\\b.tex", ".git/config", "sub/./x.tex"]
    for (const path of [...paths, "fig.png", "sections/intro.tex", "README"]) session.openFile(path, "text")
    await a.collab.flush()
    expect(a.writes.map((w) => w.path)).toEqual(["sections/intro.tex", "README"])
  })

  it("takes peers' names and hex colours, and the palette for any other colour", () => {
    const a = liveWindow("/p/paper", "")
    a.collab.start()
    const peers = new Awareness(new Y.Doc())
    peers.setLocalStateField("user", { name: "", color: "red; background: url(x)", colorLight: "url(y)" })
    applyAwarenessUpdate(a.state().awareness!, encodeAwarenessUpdate(peers, [peers.clientID]), "test")
    const peer = a.state().participants.find((p) => p.clientId === peers.clientID)
    expect(peer?.name).toBe("Anonymous")
    expect(peer?.color).toMatch(/^#[0-9a-f]{6}$/)
    // The editor draws remote cursors from the presence itself.
    expect(a.state().awareness!.getStates().get(peers.clientID)?.user).toEqual({ name: "", color: peer?.color })
    peers.destroy()
  })
})
