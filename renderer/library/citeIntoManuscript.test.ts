import { expect, it } from "vitest"
import { citeIntoManuscript } from "./citeIntoManuscript"

type Fakes = { refuse?: string[]; sync?: () => Promise<unknown>; open?: ((root: string) => Promise<unknown>) | null }

function fakes({ refuse = [], sync, open }: Fakes) {
  const linked: string[] = []
  const synced: string[] = []
  const manuscripts = {
    linkPaper: async (_: string, paperId: string) => {
      if (refuse.includes(paperId)) throw new Error(`reference not found: ${paperId}`)
      linked.push(paperId)
    },
    syncBibliography: async (id: string, relPath?: string) => {
      synced.push(relPath === undefined ? id : `${id} ${relPath}`)
      return sync ? sync() : { rel_path: relPath ?? "paper/references.bib", entries: 12 }
    },
  }
  const openRoot = open === undefined ? async (root: string) => ({ root }) : open
  return { manuscripts: manuscripts as never, openRoot, linked, synced }
}

const withFolder = { manuscript_id: "m1", title: "T", root: "/home/u/t" }
const noFolder = { manuscript_id: "m1", title: "T", root: null }

it.each([
  [
    "one paper, no folder: linked, nothing written",
    ["a"],
    noFolder,
    {},
    "Added 1 reference to “T” — set a project folder in the Workspace to write references.bib.",
    false,
  ],
  [
    "three papers, one refused, with a folder",
    ["a", "b", "c"],
    withFolder,
    { refuse: ["b"] },
    "Added 2 references to “T” · 1 failed — paper/references.bib updated (12 entries).",
    false,
  ],
  [
    "a single entry is not plural",
    ["a"],
    withFolder,
    { sync: async () => ({ rel_path: "references.bib", entries: 1 }) },
    "Added 1 reference to “T” — references.bib updated (1 entry).",
    false,
  ],
  [
    "the folder dialog declined",
    ["a", "b"],
    withFolder,
    { open: async () => null },
    "Added 2 references to “T” — folder access declined, references.bib not written.",
    false,
  ],
  [
    "no project bridge counts as declined",
    ["a"],
    withFolder,
    { open: null },
    "Added 1 reference to “T” — folder access declined, references.bib not written.",
    false,
  ],
  [
    "writing the file fails",
    ["a"],
    withFolder,
    { sync: () => Promise.reject(new Error("project root is not open")) },
    "Added 1 reference to “T”, but writing references.bib failed: project root is not open",
    true,
  ],
  [
    "every link refused",
    ["a", "b"],
    withFolder,
    { refuse: ["a", "b"] },
    "Couldn’t add to “T” — the engine refused all 2 links: reference not found: b",
    true,
  ],
])("%s", async (_, ids, manuscript, options: Fakes, text, error) => {
  const f = fakes(options)
  expect(await citeIntoManuscript(f.manuscripts, f.openRoot, ids, manuscript)).toEqual({ text, error })
})

it("writes nothing when every link failed or the manuscript has no folder", async () => {
  const refused = fakes({ refuse: ["a"] })
  await citeIntoManuscript(refused.manuscripts, refused.openRoot, ["a"], withFolder)
  const unrooted = fakes({})
  await citeIntoManuscript(unrooted.manuscripts, unrooted.openRoot, ["a"], noFolder)
  expect([refused.synced, unrooted.synced]).toEqual([[], []])
  expect(unrooted.linked).toEqual(["a"])
})

it("without an engine or without papers there is nothing to say", async () => {
  const f = fakes({})
  expect(await citeIntoManuscript(null, f.openRoot, ["a"], withFolder)).toEqual({ text: "", error: true })
  expect(await citeIntoManuscript(f.manuscripts, f.openRoot, [], withFolder)).toEqual({ text: "", error: true })
})

it.each([
  [
    "the file the manuscript names",
    { path: "paper/sample-base.bib" },
    ["m1 paper/sample-base.bib"],
    "Added 1 reference to “T” — paper/sample-base.bib updated (12 entries).",
  ],
  ["none named: references.bib", null, ["m1"], "Added 1 reference to “T” — paper/references.bib updated (12 entries)."],
  [
    "a file outside the folder: nothing written",
    { outside: "../shared.bib" },
    [],
    "Added 1 reference to “T”, but writing references.bib failed: ../shared.bib lies outside the project folder",
  ],
] as const)("writes the bibliography its workspace reads: %s", async (_, named, synced, text) => {
  const f = fakes({})
  const asked: string[] = []
  const result = await citeIntoManuscript(
    f.manuscripts,
    f.openRoot,
    ["a"],
    withFolder,
    (root) => (asked.push(root), named),
  )
  expect([asked, f.synced, result.text]).toEqual([["/home/u/t"], synced, text])
})
