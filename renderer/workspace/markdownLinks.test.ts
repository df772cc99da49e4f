import { describe, expect, it } from "vitest"
import { headingSlugs, markdownLinkTarget } from "./markdownLinks"

describe("markdownLinkTarget", () => {
  it.each([
    ["a heading of the same file", "#results-and-dens", "main.md", { kind: "heading", slug: "results-and-dens" }],
    ["a file beside it, spaces escaped", "field%20notes.md", "notes/a.md", { kind: "file", path: "notes/field notes.md" }],
    ["a file up a folder, its heading dropped", "../main.md#intro", "notes/a.md", { kind: "file", path: "main.md" }],
    ["a root-relative file", "/figures/plan.md", "notes/a.md", { kind: "file", path: "figures/plan.md" }],
    ["a file above the project's folder", "../../secret.md", "notes/a.md", { kind: "nowhere" }],
    ["a bare #", "#", "main.md", { kind: "nowhere" }],
    ["a web address", "https://example.org/a.md", "main.md", { kind: "outside" }],
    ["a mail address", "mailto:ada@example.org", "main.md", { kind: "outside" }],
  ])("%s", (_, href, from, expected) => expect(markdownLinkTarget(href, from)).toEqual(expected))
})

it("slugs headings as GitHub does, numbering a repeated one", () => {
  expect(headingSlugs(["Results and dens!", "Notes", "Notes", "Ökologie & Bau"])).toEqual([
    "results-and-dens",
    "notes",
    "notes-1",
    "ökologie--bau",
  ])
})
