import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it, vi } from "vitest"
import type { VersionEntry } from "../../core/project/projectTypes"
import { HistoryPanel } from "./HistoryButton"

afterEach(() => {
  cleanup()
  delete window.fenk
})

const entry = (hash: string, message: string): VersionEntry => ({
  hash: hash.repeat(40),
  shortHash: hash.repeat(7),
  date: "2024-05-01T10:00:00Z",
  message,
  kind: "change",
})

it("saves a version under the label typed, after the work on show is written, and keeps the label when it cannot", async () => {
  const steps: string[] = []
  let versions = [entry("a", "Starting point")]
  const project = {
    listVersions: vi.fn(async () => versions),
    versionDiff: vi.fn(async () => ""),
    saveVersion: vi.fn(async (_root: string, label: string) => {
      steps.push("save " + label)
      if (label === "Again") throw new Error("No changes since the last version")
      const version = entry("b", label)
      versions = [version, ...versions]
      return { version, filesChanged: 1 }
    }),
  }
  window.fenk = { project } as unknown as Window["fenk"]
  const prepareSave = vi.fn(async () => void steps.push("write"))
  render(
    <HistoryPanel
      projectRoot="/p"
      onOpenVersion={vi.fn()}
      hasHistoryConflicts={false}
      activeVersionHash={null}
      prepareSave={prepareSave}
    />,
  )
  await screen.findByText("Starting point")
  const field = screen.getByLabelText("Version label") as HTMLInputElement

  fireEvent.change(field, { target: { value: "Submitted draft" } })
  fireEvent.click(screen.getByText("Save version"))
  await screen.findByText("Submitted draft")
  expect(steps).toEqual(["write", "save Submitted draft"])
  // Named by the writer: the shell keeps the name even when nothing changed since the last version.
  expect(project.saveVersion).toHaveBeenCalledWith("/p", "Submitted draft", { keepUnchanged: true })
  expect(screen.getByText("2 versions")).toBeTruthy()
  expect(field.value).toBe("")

  fireEvent.change(field, { target: { value: "Again" } })
  fireEvent.submit(field)
  await screen.findByText("No changes since the last version")
  expect(field.value).toBe("Again")

  prepareSave.mockRejectedValueOnce(new Error("Resolve disk conflicts before saving or restoring a version."))
  fireEvent.submit(field)
  await screen.findByText("Resolve disk conflicts before saving or restoring a version.")
  expect(steps.filter((step) => step === "save Again")).toHaveLength(1)
})
