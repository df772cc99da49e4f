import { fireEvent, render, screen } from "@testing-library/react"
import { describe, expect, it, vi } from "vitest"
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
})
