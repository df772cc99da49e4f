import { describe, expect, it } from "vitest"
import { initialSelection, submittedName, type ExplorerEdit } from "./explorerEdit"

const create: ExplorerEdit = { kind: "create", parentRelPath: "sec", type: "file" }
const renameFile: ExplorerEdit = { kind: "rename", path: "sec/intro.tex", initial: "intro.tex", isDir: false }
const renameDir: ExplorerEdit = { kind: "rename", path: "figs.v2", initial: "figs.v2", isDir: true }

describe("submittedName", () => {
  it.each([
    ["a create sends the trimmed name", create, "  a.tex ", "a.tex"],
    ["a blank create leaves the field open", create, "   ", null],
    ["a rename sends a new name", renameFile, "methods.tex", "methods.tex"],
    ["an unchanged rename leaves the field open", renameFile, " intro.tex ", null],
    ["an empty rename leaves the field open", renameFile, "", null],
  ])("%s", (_, edit, text, expected) => expect(submittedName(edit, text)).toBe(expected))
})

describe("initialSelection", () => {
  it.each([
    ["a file's stem", renameFile, "intro.tex", [0, 5]],
    ["the last dot counts", renameFile, "fig.final.pdf", [0, 9]],
    ["a leading dot is no extension", renameFile, ".latexmkrc", [0, 10]],
    ["no dot selects everything", renameFile, "Makefile", [0, 8]],
    ["a folder is selected whole", renameDir, "figs.v2", [0, 7]],
    ["a new name is selected whole", create, "", [0, 0]],
  ])("%s", (_, edit, text, expected) => expect(initialSelection(edit, text)).toEqual(expected))
})
