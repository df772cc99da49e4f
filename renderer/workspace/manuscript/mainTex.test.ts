import { describe, expect, it } from "vitest"
import type { ProjectTreeNode } from "../../core/project/projectTypes"
import { findMainTexCandidates, pickMainTex } from "./mainTex"

const file = (path: string, editable = true): ProjectTreeNode => ({
  type: "file",
  name: path.split("/").pop()!,
  path,
  editable,
})

it("lists editable .tex files depth first in the tree's order", () => {
  const tree: ProjectTreeNode[] = [
    { type: "dir", name: "ch", path: "ch", children: [file("ch/b.TEX"), file("ch/notes.md")] },
    file("a.tex"),
    file("locked.tex", false),
  ]
  expect(findMainTexCandidates(tree).map((c) => c.path)).toEqual(["ch/b.TEX", "a.tex"])
})

describe("pickMainTex", () => {
  const paths = (...list: string[]) => list.map((path) => ({ name: path.split("/").pop()!, path }))
  it.each([
    ["the stored choice while it is a candidate", paths("a.tex", "main.tex"), "a.tex", "a.tex"],
    [
      "main.tex at the root when the stored one is gone",
      paths("a.tex", "sub/main.tex", "Main.tex"),
      "gone.tex",
      "Main.tex",
    ],
    ["a main.tex in a folder otherwise", paths("a.tex", "sub/MAIN.tex", "x/main.tex"), null, "sub/MAIN.tex"],
    ["the only .tex file", paths("thesis.tex"), null, "thesis.tex"],
    ["none among several without main.tex: the user picks", paths("a.tex", "b.tex"), null, null],
    ["none without candidates", [], "main.tex", null],
  ])("%s", (_, candidates, stored, expected) => expect(pickMainTex(candidates, stored)).toBe(expected))
})
