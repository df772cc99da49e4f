import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import { createFakeHost, type FakeHost } from "../../test-support/fakeHost"
import { createProjectBridge, type ProjectBridge } from "./projectBridge"
import { starterManuscriptFiles } from "./starterManuscriptFiles"

let fake: FakeHost
let project: ProjectBridge

beforeEach(() => {
  vi.useFakeTimers()
  fake = createFakeHost({
    project_write: ({ relPath }) => {
      if (relPath === "locked.tex") throw "cannot write file: Permission denied (os error 13)"
      return null
    },
    project_save_version: () => ({ version: null, filesChanged: 0 }),
    project_restore_version: () => ({ version: null, filesChanged: 1 }),
    project_seed_files: ({ files }) => (files as { relPath: string }[]).map((file) => file.relPath),
    project_search: () => ({
      files: [
        { path: "main.tex", matches: [{ line: 3, column: 1, end_column: 6, preview: "Intro" }] },
        { path: "b.tex" },
      ],
      total_matches: 1,
      truncated: false,
      error: "",
    }),
  })
  project = createProjectBridge({ invoke: fake.host.invoke, listen: fake.host.listen as () => () => void })
})
afterEach(() => vi.useRealTimers())

const autoSaves = () => fake.callsOf("project_save_version").filter((args) => args.label === "Auto-saved version")

describe("automatic version after a save", () => {
  it("saves one automatic version 1500 ms after the last of a burst of writes", async () => {
    for (const content of ["a", "b", "c"]) {
      await project.write("/r1", "main.tex", content)
      await vi.advanceTimersByTimeAsync(500)
    }
    expect(autoSaves()).toEqual([])
    await vi.advanceTimersByTimeAsync(999)
    expect(autoSaves()).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(autoSaves()).toEqual([{ root: "/r1", label: "Auto-saved version" }])
    await vi.advanceTimersByTimeAsync(5000)
    expect(autoSaves()).toHaveLength(1)
  })

  it("times each root on its own", async () => {
    await project.write("/r1", "main.tex", "a")
    await vi.advanceTimersByTimeAsync(1000)
    await project.write("/r2", "main.tex", "b")
    await vi.advanceTimersByTimeAsync(500)
    expect(autoSaves().map((args) => args.root)).toEqual(["/r1"])
    await vi.advanceTimersByTimeAsync(1000)
    expect(autoSaves().map((args) => args.root)).toEqual(["/r1", "/r2"])
  })

  it("starts no timer for a failed write and leaves a pending one alone", async () => {
    await project.write("/r1", "main.tex", "a")
    await vi.advanceTimersByTimeAsync(1000)
    await expect(project.write("/r1", "locked.tex", "b")).rejects.toBe(
      "cannot write file: Permission denied (os error 13)",
    )
    await vi.advanceTimersByTimeAsync(500)
    expect(autoSaves()).toHaveLength(1)

    await expect(project.write("/r3", "locked.tex", "b")).rejects.toBeDefined()
    await vi.advanceTimersByTimeAsync(5000)
    expect(autoSaves().map((args) => args.root)).toEqual(["/r1"])
  })

  it("versions a file the assistant wrote like one the user saved", async () => {
    await project.write("/r1", "main.tex", "a")
    await vi.advanceTimersByTimeAsync(1000)
    project.writtenElsewhere("/r1")
    await vi.advanceTimersByTimeAsync(1499)
    expect(autoSaves()).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(autoSaves()).toEqual([{ root: "/r1", label: "Auto-saved version" }])
  })

  it("gives only the explicit version when saveVersion or restoreVersion follows a write", async () => {
    await project.write("/r1", "main.tex", "a")
    await project.saveVersion("/r1", "Before submission")
    await project.write("/r2", "main.tex", "a")
    await project.restoreVersion("/r2", "abc123")
    await vi.advanceTimersByTimeAsync(5000)
    expect(fake.callsOf("project_save_version")).toEqual([{ root: "/r1", label: "Before submission" }])
    expect(fake.callsOf("project_restore_version")).toEqual([{ root: "/r2", hash: "abc123" }])
  })

  it("swallows a failed automatic version", async () => {
    fake.answers.project_save_version = () => {
      throw "git not found"
    }
    await project.write("/r1", "main.tex", "a")
    await vi.advanceTimersByTimeAsync(1500)
    expect(fake.callsOf("project_save_version")).toHaveLength(1)
  })

  it("writes a session file without scheduling anything", async () => {
    fake.answers.project_write_session_file = () => null
    await project.writeSessionFile("/r1", ".fenk/session.json", "{}")
    await vi.advanceTimersByTimeAsync(5000)
    expect(fake.callsOf("project_save_version")).toEqual([])
  })
})

describe("seedManuscript", () => {
  it.each([
    ["LaTeX", "Split", ["main.tex"], "main.tex"],
    ["latex", "split", ["main.tex", "sections/introduction.tex"], "main.tex"],
    ["markdown", "split", ["main.md"], "main.md"],
    [undefined, undefined, ["main.tex"], "main.tex"],
  ])("format %s, layout %s seeds %j and opens %s", async (format, layout, paths, open) => {
    await expect(project.seedManuscript("/r", format, layout)).resolves.toBe(open)
    const [args] = fake.callsOf("project_seed_files")
    expect(args.root).toBe("/r")
    expect((args.files as { relPath: string }[]).map((file) => file.relPath)).toEqual(paths)
  })

  it("writes the starters line by line, each ending in a line feed", () => {
    const single = starterManuscriptFiles("latex", "single").files[0].content.split("\n")
    const split = starterManuscriptFiles("latex", "split").files
    expect(single).toHaveLength(16) // 15 lines and the empty text after the last line feed
    expect([single[0], single[12], single[14], single[15]]).toEqual([
      "\\documentclass[11pt]{article}",
      "\\section{Introduction}",
      "\\end{document}",
      "",
    ])
    expect(split[0].content.split("\n")[12]).toBe("\\input{sections/introduction}")
    expect(split[1].content).toBe("%!TEX root = ../main.tex\n\\section{Introduction}\n\n")
    expect(starterManuscriptFiles("markdown", "single").files[0].content).toBe(
      "# Untitled manuscript\n\n## Abstract\n\n## Introduction\n",
    )
  })

  it("rejects with the shell's error", async () => {
    fake.answers.project_seed_files = () => {
      throw "project root is not open"
    }
    await expect(project.seedManuscript("/r", "latex", "single")).rejects.toBe("project root is not open")
  })
})

describe("search and the other forwarded operations", () => {
  it("sends every flag and reshapes the engine's answer", async () => {
    const result = await project.search("/r", "Intro", undefined)
    expect(fake.callsOf("project_search")).toEqual([
      { root: "/r", query: "Intro", options: { caseSensitive: false, wholeWord: false, useRegex: false } },
    ])
    expect(result).toEqual({
      files: [
        { path: "main.tex", matches: [{ line: 3, column: 1, endColumn: 6, preview: "Intro" }] },
        { path: "b.tex", matches: [] },
      ],
      totalMatches: 1,
      truncated: false,
    })
  })

  it("keeps a non-empty search error", async () => {
    fake.answers.project_search = () => ({ files: [], total_matches: 0, truncated: false, error: "bad regex" })
    await expect(project.search("/r", "(", { useRegex: true })).resolves.toMatchObject({
      error: "bad regex",
      files: [],
    })
    expect(fake.callsOf("project_search")[0].options).toEqual({
      caseSensitive: false,
      wholeWord: false,
      useRegex: true,
    })
  })

  it("answers SyncTeX look-ups of an uncompiled project as unmapped and rejects for a closed root", async () => {
    fake.answers.project_read_synctex = ({ root }) => {
      if (root === "/closed") throw "project root is not open"
      return null
    }
    await expect(project.synctexReverse("/r", "main.tex", 1, 10, 20)).resolves.toEqual({ unmapped: true })
    await expect(project.synctexForward("/r", "main.tex", "main.tex", 3)).resolves.toEqual({ unmapped: true })
    await expect(project.synctexReverse("/closed", "main.tex", 1, 10, 20)).rejects.toBe("project root is not open")
    await expect(project.synctexForward("/closed", "main.tex", "main.tex", 3)).rejects.toBe("project root is not open")
  })

  it("refuses SSH without calling the shell", async () => {
    await expect(project.connectSsh("host")).rejects.toThrow("Connecting over SSH is not supported in this build yet")
    expect(fake.calls).toEqual([])
  })

  it("forwards with exactly the documented keys", async () => {
    fake.answers.project_create = (args) => args
    fake.answers.latex_compile = (args) => args
    await expect(project.create()).resolves.toEqual({ name: null, baseDir: null })
    await expect(project.compileLatexBackground("/r", "main.tex")).resolves.toEqual({
      root: "/r",
      mainTexPath: "main.tex",
      background: true,
    })
  })
})
