import { fireEvent, render, screen } from "@testing-library/react"
import { describe, expect, it } from "vitest"
import { AddManuscriptMenu } from "./AddManuscriptMenu"

describe("AddManuscriptMenu", () => {
  it("a second press on its trigger closes the menu, a press elsewhere does too", () => {
    render(
      <div>
        <AddManuscriptMenu onNewManuscript={() => {}} trigger={({ toggle }) => <button onClick={toggle}>Add</button>} />
        <p>elsewhere</p>
      </div>,
    )
    const press = (element: Element) => {
      fireEvent.mouseDown(element)
      fireEvent.click(element)
    }
    press(screen.getByText("Add"))
    expect(screen.getByRole("menu", { name: "Add manuscript" })).toBeTruthy()
    press(screen.getByText("Add"))
    expect(screen.queryByRole("menu")).toBeNull()
    press(screen.getByText("Add"))
    press(screen.getByText("elsewhere"))
    expect(screen.queryByRole("menu")).toBeNull()
  })
})
