import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import { manuscriptsDirSetting } from "../core/stores/settings"
import { NewManuscriptDialog } from "./NewManuscriptDialog"

afterEach(() => {
  cleanup()
  manuscriptsDirSetting.set("")
})

describe("NewManuscriptDialog", { timeout: 20_000 }, () => {
  it("closes with Cancel from the header as from the footer", () => {
    const onClose = vi.fn()
    render(<NewManuscriptDialog onCreate={() => {}} onClose={onClose} />)
    const cancels = screen.getAllByRole("button", { name: "Cancel" })
    expect(cancels).toHaveLength(2)
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull()
    act(() => fireEvent.click(cancels[0]))
    expect(onClose).toHaveBeenCalledTimes(1)
  })

  // The line keeps its place while incomplete, so the dialog does not jump when it fills.
  it.each([
    ["a folder and a name", "/home/ada/papers/", "  Draft  ", "Creates /home/ada/papers/Draft"],
    ["a backslash, which is only a character of a name here", "D:\\papers", "Draft", "Creates D:\\papers/Draft"],
    [
      "a name the shell cleans, as its folder is named",
      "/home/ada/papers",
      "Burrows/tunnels?",
      "Creates /home/ada/papers/Burrows tunnels",
    ],
    ["a name with nothing left", "/home/ada/papers", "..", "Creates /home/ada/papers/Untitled manuscript"],
    ["a blank name", "/home/ada/papers", "   ", ""],
    ["no folder", "", "Draft", ""],
  ])("the Creates line with %s", (_, location, name, line) => {
    manuscriptsDirSetting.set(location)
    render(<NewManuscriptDialog onCreate={() => {}} onClose={() => {}} />)
    fireEvent.change(screen.getByPlaceholderText("My manuscript"), { target: { value: name } })
    expect(document.querySelector(".new-manuscript__note")?.textContent).toBe(line)
  })
})
