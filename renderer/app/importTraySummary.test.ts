import { expect, it } from "vitest"
import { importCounts, type ImportStatus, type ImportTask } from "../library/importQueue"
import { importTaskDetail, importTrayOutcome, importTraySummary } from "./importTraySummary"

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
  ["indexed PDFs and a list", [searchable, searchable, task("ready")], "2 PDFs ready to search · 1 imported"],
  ["a single indexed PDF", [searchable], "1 PDF ready to search"],
  ["imported lists", [task("ready"), task("ready"), task("cancelled")], "Imported 2"],
  ["everything known already", [task("duplicate"), task("duplicate"), task("duplicate")], "3 already in library"],
  ["13 files worked and one failed", [...Array(13).fill(task("ready")), task("failed")], "1 failed · 13 imported"],
  ["only a failure", [task("failed")], "1 failed"],
  [
    "a PDF without text is not ready to search",
    [searchable, task("ready", { jobId: "j", unsearchable: true }), task("duplicate")],
    "1 PDF ready to search · 1 without searchable text · 1 already in library",
  ],
  [
    "a review's PDF is not the Library's to search",
    [task("ready", { jobId: "j", forReview: true })],
    "1 PDF attached to a review",
  ],
  [
    "a review's PDF beside the Library's",
    [
      searchable,
      task("ready", { jobId: "j", forReview: true }),
      task("ready", { jobId: "k", forReview: true, unsearchable: true }),
    ],
    "1 PDF ready to search · 2 PDFs attached to reviews",
  ],
])("%s: %s", (_, tasks, expected) => expect(summary(tasks)).toBe(expected))

it.each([
  ["all worked", [searchable, task("duplicate")], "success"],
  ["one of many failed", [task("ready"), task("ready"), task("failed")], "partial"],
  ["a PDF left nothing to search", [task("ready", { jobId: "j", unsearchable: true })], "partial"],
  ["nothing worked", [task("failed"), task("cancelled")], "failure"],
])("the outcome when %s", (_, tasks, expected) => expect(importTrayOutcome(tasks, importCounts(tasks))).toBe(expected))

it.each([
  [task("ready"), "Added"],
  [task("ready", { detail: "No DOI — review later" }), "No DOI — review later"],
  [task("duplicate"), "Already in library"],
  [task("cancelled", { detail: "ignored" }), "Cancelled"],
  [task("failed"), "Failed"],
  [task("failed", { detail: "file not found" }), "file not found"],
  [task("indexing", { detail: "No DOI — review later" }), null],
])("detail line %#: %s", (given, expected) => expect(importTaskDetail(given)).toBe(expected))
