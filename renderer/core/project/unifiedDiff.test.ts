// @vitest-environment node
import { execFileSync } from "node:child_process"
import { mkdirSync, mkdtempSync, rmSync, unlinkSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { dirname, join } from "node:path"
import { afterAll, beforeAll, describe, expect, it } from "vitest"
import { normalizeDiffPath, parseDiffGitHeader, parseUnifiedDiff, type DiffFile } from "./unifiedDiff"

// Diffs as the shell asks git for them: statistics first, then the patch.
describe("parseUnifiedDiff over real git", { timeout: 30_000 }, () => {
  let repo = ""
  const git = (...args: string[]) =>
    execFileSync("git", ["-c", "user.name=T", "-c", "user.email=t@example.org", ...args], {
      cwd: repo,
      encoding: "utf8",
    })
  const write = (path: string, content: string | Buffer) => {
    mkdirSync(dirname(join(repo, path)), { recursive: true })
    writeFileSync(join(repo, path), content)
  }
  const commit = () => {
    git("add", "-A")
    git("commit", "-q", "-m", "v")
    return git("show", "--no-color", "--format=", "--stat", "--patch", "HEAD")
  }
  const byPath = (files: DiffFile[], path: string) => files.find((file) => file.path === path)!

  let first = ""
  let second = ""
  beforeAll(() => {
    repo = mkdtempSync(join(tmpdir(), "fenk-diff-"))
    git("init", "-q")
    const body = Array.from({ length: 10 }, (_, i) => `line ${i + 1}`)
    write("main.tex", body.join("\n") + "\n")
    write("old.tex", "a section that only moves\nwith enough text\nto be a rename\n")
    write("gone.tex", "one\ntwo\n")
    write("figure.png", Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 3, 0, 0]))
    write("a/inner.tex", "x\n")
    first = commit()

    body[4] = "line five, edited"
    body.splice(7, 0, "-- begins with hyphens", "++ begins with pluses")
    write("main.tex", body.join("\n") + "\n")
    execFileSync("git", ["mv", "old.tex", "new.tex"], { cwd: repo })
    unlinkSync(join(repo, "gone.tex"))
    write("figure.png", Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 9, 9, 9, 0, 0]))
    write("café notes.tex", "bonjour\n")
    write("tail.txt", "no newline at the end")
    write("a/inner.tex", "y\n")
    second = commit()
  }, 30_000)
  afterAll(() => rmSync(repo, { recursive: true, force: true }))

  it("reads a first version's added files, numbering new lines from 1", () => {
    const files = parseUnifiedDiff(first)
    expect(files.map((file) => file.path).sort()).toEqual(
      ["a/inner.tex", "figure.png", "gone.tex", "main.tex", "old.tex"].sort(),
    )
    const main = byPath(files, "main.tex")
    expect(main).toMatchObject({ oldPath: null, added: 10, removed: 0 })
    expect(main.lines.filter((line) => line.kind === "added").map((line) => line.newLine)).toEqual([
      1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
    ])
    expect(main.lines.some((line) => line.kind === "meta" && line.text.startsWith("new file mode"))).toBe(true)
  })

  it("numbers an edit's lines on both sides and counts them", () => {
    const main = byPath(parseUnifiedDiff(second), "main.tex")
    expect(main.oldPath).toBe("main.tex")
    // Inside a hunk, lines whose own text begins "-- " or "++ " are content, not path lines.
    expect({ added: main.added, removed: main.removed }).toEqual({ added: 3, removed: 1 })
    expect(main.lines.filter((line) => line.kind === "added").map((line) => [line.newLine, line.text])).toEqual([
      [5, "line five, edited"],
      [8, "-- begins with hyphens"],
      [9, "++ begins with pluses"],
    ])
    const hunk = main.lines.find((line) => line.kind === "hunk")!
    expect(hunk.text).toMatch(/^@@ -2,9 \+2,11 @@/)
    expect(main.lines.find((line) => line.kind === "removed")).toEqual({
      kind: "removed",
      oldLine: 5,
      newLine: null,
      text: "line 5",
    })
    expect(main.lines.find((line) => line.kind === "added")).toMatchObject({ newLine: 5, text: "line five, edited" })
    expect(main.lines.find((line) => line.kind === "context" && line.text === "line 8")).toMatchObject({
      oldLine: 8,
      newLine: 10,
    })
  })

  it("reads renames, deletions, binaries, quoted names, a missing final newline and a folder named a", () => {
    const files = parseUnifiedDiff(second)
    expect(byPath(files, "new.tex")).toMatchObject({ oldPath: "old.tex", added: 0, removed: 0 })
    expect(byPath(files, "new.tex").lines.map((line) => line.text)).toContain("rename from old.tex")
    expect(byPath(files, "gone.tex")).toMatchObject({ oldPath: "gone.tex", added: 0, removed: 2 })
    expect(byPath(files, "figure.png")).toMatchObject({ binary: true, added: 0, removed: 0 })
    expect(byPath(files, "café notes.tex")).toMatchObject({ oldPath: null, added: 1 })
    const tail = byPath(files, "tail.txt")
    expect(tail.lines.at(-1)).toMatchObject({ kind: "meta", text: "\\ No newline at end of file" })
    expect(byPath(files, "a/inner.tex")).toMatchObject({ oldPath: "a/inner.tex", added: 1, removed: 1 })
    expect(files.filter((file) => file.path === "a/inner.tex")).toHaveLength(1)
  })
})

describe("parseUnifiedDiff by hand", () => {
  it.each([
    ["an empty text", ""],
    ["statistics alone", " main.tex | 2 +-\n 1 file changed, 1 insertion(+), 1 deletion(-)\n"],
  ])("gives no files for %s", (_, text) => expect(parseUnifiedDiff(text)).toEqual([]))

  it("files a hunk without a header under Changes and numbers a malformed hunk from 0", () => {
    const [file] = parseUnifiedDiff("@@ something @@\n+new\n context\n")
    expect(file.path).toBe("Changes")
    expect(file.lines.slice(1)).toEqual([
      { kind: "added", oldLine: null, newLine: 0, text: "new" },
      { kind: "context", oldLine: 0, newLine: 1, text: "context" },
    ])
  })
})

describe("diff paths", () => {
  it.each([
    ["  b/main.tex ", "main.tex"],
    ['"a/caf\\303\\251.tex"', "café.tex"],
    ['"b/tab\\there.tex"', "tab\there.tex"],
    ["/dev/null", "/dev/null"],
    ["a/", "Untitled file"],
  ])("normalises %j to %j", (text, path) => expect(normalizeDiffPath(text)).toBe(path))

  it.each([
    ["diff --git a/x.tex b/y.tex", { oldPath: "x.tex", path: "y.tex" }],
    ["diff --git a/my b/file.tex b/my b/file.tex", { oldPath: "my b/file.tex", path: "my b/file.tex" }],
    ["diff --git a/x b/y.tex b/z.tex", { oldPath: "x b/y.tex", path: "z.tex" }],
    ['diff --git "a/caf\\303\\251.tex" "b/caf\\303\\251.tex"', { oldPath: "café.tex", path: "café.tex" }],
    ["diff --git a/ b/", null],
    ["diff --git x y", null],
  ])("reads the header %j", (line, pair) => expect(parseDiffGitHeader(line)).toEqual(pair))
})
