import { expect, it } from "vitest"
import { importCounts, type ImportStatus, type ImportTask } from "../library/importQueue"
import { importTaskDetail, importTraySummary } from "./importTraySummary"

const task = (status: ImportStatus, extra: Partial<ImportTask> = {}): ImportTask => ({
  id: "imp",
  name: "a.pdf",
  ext: "pdf",
  status,
  detail: null,
  paperId: null,
  jobId: null,
  ...extra,
})
const summary = (tasks: ImportTask[]) =>
  importTraySummary(
    tasks,
    importCounts(tasks),
    tasks.some((t) => ["queued", "importing", "indexing"].includes(t.status)),
  )
const searchable = task("ready", { jobId: "j" })

it.each([
  ["one file importing", [task("importing")], "Importing 1 file"],
  ["queued and indexing files all count", [task("queued"), task("queued"), task("indexing")], "Importing 3 files"],
  ["only analysis left", [task("ready"), task("indexing"), task("indexing")], "Analyzing 2 on this computer"],
  ["indexed PDFs", [searchable, searchable, task("ready")], "2 PDFs ready to search"],
  ["a failure outweighs the rest", [searchable, task("failed"), task("ready")], "1 failed"],
  ["a single indexed PDF", [searchable], "1 PDF ready to search"],
  ["imported lists", [task("ready"), task("ready"), task("cancelled")], "Imported 2"],
  ["everything known already", [task("duplicate"), task("duplicate"), task("duplicate")], "3 already in library"],
])("%s: %s", (_, tasks, expected) => expect(summary(tasks)).toBe(expected))

it.each([
  [task("ready"), "Added"],
  [task("ready", { detail: "No DOI — review later" }), "No DOI — review later"],
  [task("duplicate"), "Already in library"],
  [task("cancelled", { detail: "ignored" }), "Cancelled"],
  [task("failed"), "Failed"],
  [task("failed", { detail: "file not found" }), "file not found"],
  [task("indexing", { detail: "No DOI — review later" }), null],
])("detail line %#: %s", (given, expected) => expect(importTaskDetail(given)).toBe(expected))
