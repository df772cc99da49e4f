import { afterEach, describe, expect, it, vi } from "vitest"
import { createFakeHost } from "../../test-support/fakeHost"
import { createBridge, getProjectBridge, installBridge } from "./bridge"
import { dispatchNativeDrop, createDroppedPaths, droppedFileName, readsDroppedContent } from "./dropBridge"
import { hostListen, pickFiles, setHostSource, type HostTransport } from "./hostTransport"
import { detectPlatform } from "./platform"

afterEach(() => {
  delete window.fenk
  delete window.__FENK_TEST_HOST__
  delete window.__FENK_HOST__
  setHostSource(null)
  vi.useRealTimers()
})

describe("bridge creation", () => {
  it("leaves window.fenk undefined outside the shell and without a substitute host", () => {
    expect(installBridge()).toBeUndefined()
    expect(window.fenk).toBeUndefined()
    expect(getProjectBridge()).toBeUndefined()
  })

  it("runs over a substitute host read once, at creation", async () => {
    const first = createFakeHost({ engine_state: () => ({ status: "ready", generation: 1 }) }, "win32")
    window.__FENK_TEST_HOST__ = first.host
    const bridge = installBridge()!
    window.__FENK_TEST_HOST__ = createFakeHost().host
    expect(installBridge()).toBe(bridge)
    expect(bridge.platform).toBe("win32")
    await expect(bridge.getEngineStatus()).resolves.toEqual({ status: "ready", generation: 1 })
    expect(first.calls).toEqual([{ command: "engine_state", args: {} }])
  })

  it("passes only the address and token of the engine connection on", async () => {
    const fake = createFakeHost({
      engine_connection: () => ({ baseUrl: "http://127.0.0.1:9", token: "t", state: "Ready" }),
    })
    const bridge = createBridge({ kind: "substitute", host: fake.host })
    await expect(bridge.getEngineInfo()).resolves.toEqual({ baseUrl: "http://127.0.0.1:9", token: "t" })
    fake.answers.engine_connection = () => null
    await expect(bridge.getEngineInfo()).resolves.toBeNull()
  })
})

describe("library member", () => {
  it("translates without a pages key when none are given and decodes the PDF to its exact length", async () => {
    const fake = createFakeHost({
      library_translate_pdf: () => ({
        totalPages: 3,
        completedPages: 2,
        completedPageNumbers: [1, 2],
        targetLang: "ko",
        pdfBase64: btoa("%PDF-1"),
      }),
    })
    const bridge = createBridge({ kind: "substitute", host: fake.host })
    const translated = await bridge.library.translatePdf("/store/p_1/paper.pdf", "ko")
    expect(fake.callsOf("library_translate_pdf")).toEqual([{ path: "/store/p_1/paper.pdf", targetLang: "ko" }])
    expect(translated).toMatchObject({
      totalPages: 3,
      completedPages: 2,
      completedPageNumbers: [1, 2],
      targetLang: "ko",
    })
    expect(new TextDecoder().decode(translated.pdf)).toBe("%PDF-1")
    expect(translated.pdf.byteLength).toBe(6)
    await bridge.library.translatePdf("/p.pdf", "ja", [2])
    expect(fake.callsOf("library_translate_pdf")[1]).toEqual({ path: "/p.pdf", targetLang: "ja", pages: [2] })
  })

  it("passes the shell's error text on unchanged", async () => {
    const fake = createFakeHost({
      library_read_pdf: () => Promise.reject("cannot read PDF: Permission denied (os error 13)"),
    })
    const bridge = createBridge({ kind: "substitute", host: fake.host })
    await expect(bridge.library.readPdf("/x.pdf")).rejects.toBe("cannot read PDF: Permission denied (os error 13)")
  })
})

describe("menu fan-out", () => {
  it("passes menu ids on, drops empty and non-text payloads, and answers check-for-updates itself", async () => {
    const fake = createFakeHost({ "plugin:app|version": () => "0.3.1", "plugin:dialog|message": () => null })
    const bridge = createBridge({ kind: "shell", host: fake.host })
    const seen: string[] = []
    bridge.onMenuCommand((id) => seen.push(id))
    for (const payload of ["new-manuscript", "", 7, null, "check-for-updates", "open-settings"])
      fake.emit("menu:command", payload)
    await vi.waitFor(() => expect(fake.callsOf("plugin:dialog|message")).toHaveLength(1))
    expect(seen).toEqual(["new-manuscript", "open-settings"])
    expect(fake.listeners("menu:command")).toBe(1)
    expect(fake.callsOf("plugin:dialog|message")[0]).toMatchObject({
      title: "Check for Updates — Fenk 0.3.1",
      kind: "info",
      message:
        "Automatic updates aren’t enabled in this build yet — they’ll arrive in an upcoming release. For now, download new versions from our releases page.",
    })
  })

  it("ends the title with 'Fenk ' when the version is unknown, and shows nothing under a substitute host", async () => {
    const shell = createFakeHost({ "plugin:dialog|message": () => null })
    createBridge({ kind: "shell", host: shell.host })
    shell.emit("menu:command", "check-for-updates")
    await vi.waitFor(() => expect(shell.callsOf("plugin:dialog|message")[0]?.title).toBe("Check for Updates — Fenk "))

    const substitute = createFakeHost()
    createBridge({ kind: "substitute", host: substitute.host })
    substitute.emit("menu:command", "check-for-updates")
    await Promise.resolve()
    expect(substitute.calls).toEqual([])
  })
})

describe("hostListen", () => {
  it("never calls a handler unsubscribed before its registration finished", async () => {
    let deliver: (payload: unknown) => void = () => {}
    let finishRegistration: (unlisten: () => void) => void = () => {}
    const unregistered = vi.fn()
    const host: HostTransport = {
      invoke: async () => null,
      listen: (_event, handler) => {
        deliver = handler
        return new Promise((resolve) => (finishRegistration = resolve))
      },
    }
    setHostSource({ kind: "shell", host })
    const handler = vi.fn()
    const unsubscribe = hostListen("project:changed", handler)
    deliver({ root: "/a" })
    unsubscribe()
    deliver({ root: "/b" })
    finishRegistration(unregistered)
    await Promise.resolve()
    await Promise.resolve()
    deliver({ root: "/c" })
    expect(handler.mock.calls).toEqual([[{ root: "/a" }]])
    expect(unregistered).toHaveBeenCalledTimes(1)
  })
})

describe("pickFiles", () => {
  it.each([
    ["cancelled", null, []],
    ["one path", "/a/x.pdf", ["/a/x.pdf"]],
    ["several paths", ["/a/x.pdf", "/a/y.pdf"], ["/a/x.pdf", "/a/y.pdf"]],
  ])("answers a list when %s", async (_, answer, expected) => {
    const fake = createFakeHost({ "plugin:dialog|open": () => answer })
    setHostSource({ kind: "shell", host: fake.host })
    await expect(pickFiles({ title: "Attach files", multiple: true })).resolves.toEqual(expected)
    expect(fake.callsOf("plugin:dialog|open")).toEqual([
      { options: { title: "Attach files", multiple: true, directory: false } },
    ])
  })

  it("sends the options as given to a substitute host", async () => {
    const fake = createFakeHost({ "plugin:dialog|open": () => null })
    setHostSource({ kind: "substitute", host: fake.host })
    await pickFiles({ title: "Attach files" })
    expect(fake.callsOf("plugin:dialog|open")).toEqual([{ options: { title: "Attach files" } }])
  })
})

describe("resume detector", () => {
  it("reports a resume at the first tick after a long pause", () => {
    vi.useFakeTimers()
    const bridge = createBridge({ kind: "substitute", host: createFakeHost().host })
    const resumed = vi.fn()
    bridge.onResumed(resumed)
    vi.advanceTimersByTime(90000)
    expect(resumed).not.toHaveBeenCalled()
    vi.setSystemTime(Date.now() + 120000) // the machine slept; the timer did not run
    vi.advanceTimersByTime(30000)
    expect(resumed.mock.calls).toEqual([["resume"]])
  })
})

it.each([
  ["linux", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15)", "linux"],
  [undefined, "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15)", "darwin"],
  ["beos", "Mozilla/5.0 (iPad; CPU OS 17_0)", "darwin"],
  [undefined, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "win32"],
  [undefined, "Mozilla/5.0 (X11; Linux x86_64)", "linux"],
])("platform of host %s and agent %s is %s", (host, agent, expected) => {
  expect(detectPlatform(host, agent)).toBe(expected)
})

describe("drop bridge", () => {
  it.each([
    ["/home/a/refs.bib", "refs.bib", true],
    ["C:\\Users\\a\\notes.TXT", "notes.TXT", true],
    ["/home/a/archive.tar.gz", "archive.tar.gz", false],
    ["/home/a/paper.pdf", "paper.pdf", false],
    ["/home/a/folder/", "/home/a/folder/", false],
  ])("%s is named %s, read: %s", (path, name, read) => {
    expect(droppedFileName(path)).toBe(name)
    expect(readsDroppedContent(droppedFileName(path))).toBe(read)
  })

  it("dispatches a DOM drop with files in path order and records their paths", async () => {
    const fake = createFakeHost({
      host_read_dropped_file: ({ path }) => {
        if (path === "/x/broken.ris") throw "cannot read dropped file"
        return new TextEncoder().encode("@article{a}").buffer
      },
    })
    const paths = createDroppedPaths()
    const drops: DataTransfer[] = []
    document.body.addEventListener("drop", (event) => drops.push((event as DragEvent).dataTransfer!), { once: true })
    const dropped = ["/a/refs.bib", "/b/refs.bib", "/x/broken.ris", "/x/paper.pdf"]
    await dispatchNativeDrop({ paths: dropped, position: { x: 400, y: 300 } }, paths, fake.host.invoke, window)
    const files = [...drops[0].files]
    expect(files.map((file) => [file.name, file.size])).toEqual([
      ["refs.bib", 11],
      ["refs.bib", 11],
      ["broken.ris", 0],
      ["paper.pdf", 0],
    ])
    expect(await files[0].text()).toBe("@article{a}")
    expect(fake.callsOf("host_read_dropped_file").map((args) => args.path)).toEqual(dropped.slice(0, 3))
    expect(files.map((file) => paths.pathForFile(file))).toEqual(dropped)
    // A file picked later in the page's own file input has no path, even with a dropped file's name.
    expect(paths.pathForFile(new File([], "refs.bib"))).toBe("")
    expect(paths.pathForFile(new File([], "other.pdf"))).toBe("")
  })
})
