import { describe, expect, it } from "vitest"
import { formatVersionDate, restoreListLabel, summarizeVersionDiff, versionListLabel } from "./versionSummary"

describe("version summaries", () => {
  it.each([
    ["Auto-saved version", null],
    ["  Auto-save ", null],
    ["", null],
    ["Compiled successfully — main.tex", null],
    ["Compile OK — paper.tex", null],
    ["  Submitted to the workshop ", "Submitted to the workshop"],
  ])("labels %j as %j", (message, label) => expect(versionListLabel({ message })).toBe(label))

  it.each([
    ["names the restored version by its label", "Restored aaaaaaa", "Restored Starting point"],
    ["before a restore too", "Before restore to aaaaaaa", "Before restore to Starting point"],
    [
      "by its date when it has no label",
      "Restored bbbbbbb",
      `Restored the version of ${formatVersionDate("2024-05-01T10:00:00Z")}`,
    ],
    [
      "by its date when it is a restore itself",
      "Restored ccccccc",
      `Restored the version of ${formatVersionDate("2024-05-02T10:00:00Z")}`,
    ],
    ["keeps the hash of a version not listed", "Restored 1234567", "Restored 1234567"],
    ["leaves other labels alone", "Restored the figures", "Restored the figures"],
  ])("%s", (_, label, shown) => {
    const versions = [
      { hash: "c".repeat(40), message: "Restored aaaaaaa", date: "2024-05-02T10:00:00Z" },
      { hash: "b".repeat(40), message: "Auto-saved version", date: "2024-05-01T10:00:00Z" },
      { hash: "a".repeat(40), message: "Starting point", date: "2024-04-01T10:00:00Z" },
    ]
    expect(restoreListLabel(label, versions)).toBe(shown)
  })

  it("tells added, deleted and edited files apart with their counts", () => {
    const diff = [
      " 3 files changed",
      "diff --git a/new.tex b/new.tex",
      "new file mode 100644",
      "--- /dev/null",
      "+++ b/new.tex",
      "@@ -0,0 +1,2 @@",
      "+a",
      "+b",
      "diff --git a/old.tex b/old.tex",
      "deleted file mode 100644",
      "--- a/old.tex",
      "+++ /dev/null",
      "@@ -1 +0,0 @@",
      "-gone",
      "diff --git a/main.tex b/main.tex",
      "--- a/main.tex",
      "+++ b/main.tex",
      "@@ -1 +1 @@",
      "-x",
      "+y",
    ].join("\n")
    expect(summarizeVersionDiff(diff).files).toEqual([
      { path: "new.tex", status: "Added", added: 2, removed: 0 },
      { path: "old.tex", status: "Deleted", added: 0, removed: 1 },
      { path: "main.tex", status: "Edited", added: 1, removed: 1 },
    ])
  })

  it("shows a text that is no date unchanged", () => {
    expect(formatVersionDate("yesterday-ish")).toBe("yesterday-ish")
    expect(formatVersionDate("2026-03-04T10:20:00Z", "en-GB")).toMatch(/4 Mar 2026/)
  })
})
