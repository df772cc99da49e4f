import { act, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import { PermissionCard } from "./PermissionCard"

const diff = { path: "main.tex", unified: "+x", addedLines: 1, removedLines: 0, truncated: true }

describe("PermissionCard", () => {
  it("names the tool when untitled and keeps Allow off until a truncated preview is acknowledged", () => {
    const onRespond = vi.fn()
    render(
      <PermissionCard
        request={{
          id: "p",
          tool: "write_workspace_file",
          input: null,
          diff,
          scope: { kind: "workspace-file-write", root: "/r", path: "main.tex" },
        }}
        onRespond={onRespond}
      />,
    )
    expect(screen.getByText("Allow write_workspace_file?")).toBeTruthy()
    const allow = screen.getByRole("button", { name: "Allow" }) as HTMLButtonElement
    const always = screen.getByRole("button", { name: "Always allow this file" }) as HTMLButtonElement
    expect([allow.disabled, always.disabled]).toEqual([true, true])
    fireEvent.click(screen.getByRole("checkbox"))
    expect([allow.disabled, always.disabled]).toEqual([false, true])
    fireEvent.click(screen.getByRole("button", { name: "Deny" }))
    fireEvent.click(allow)
    expect(onRespond.mock.calls).toEqual([["deny"], ["allow"]])
  })

  it("shows how long it has waited and that it expires after 15 minutes", () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "setTimeout"] })
    const shownAt = Date.now() - 125_000
    render(
      <PermissionCard request={{ id: "p", tool: "create_workspace_file", input: null, shownAt }} onRespond={vi.fn()} />,
    )
    expect(screen.getByTestId("agent-permission-wait").textContent).toBe("Waiting 2m 5s · expires after 15 minutes")
    act(() => void vi.advanceTimersByTime(1000))
    expect(screen.getByTestId("agent-permission-wait").textContent).toBe("Waiting 2m 6s · expires after 15 minutes")
  })

  it("colours the removed and added lines, a removed line beginning with dashes among them", () => {
    const unified = "--- a/main.tex\n+++ b/main.tex\n@@ -1,2 +1,2 @@\n keep\n--- rule\n+=== rule\n"
    render(
      <PermissionCard
        request={{ id: "p", tool: "apply_workspace_edit", input: null, diff: { ...diff, unified, truncated: false } }}
        onRespond={vi.fn()}
      />,
    )
    const kinds = [...document.querySelectorAll("pre [data-kind]")].map((line) => line.getAttribute("data-kind"))
    expect(kinds).toEqual(["file", "file", "hunk", "context", "removed", "added"])
    expect(document.querySelector("pre")?.textContent).toBe(unified)
  })
})

afterEach(() => vi.useRealTimers())
