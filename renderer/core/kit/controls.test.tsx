import { afterEach, describe, expect, it, vi } from "vitest"
import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import { Moon, Sun } from "lucide-react"
import { SegmentedControl } from "./controls"

afterEach(cleanup)

describe("SegmentedControl", () => {
  it("takes either spelling of an option and names icon-only options by their title", () => {
    const onChange = vi.fn()
    render(
      <SegmentedControl
        value="light"
        onChange={onChange}
        options={[
          { v: "light", label: "Light", Icon: Sun, iconOnly: true, title: "Light theme" },
          { value: "dark", label: "Dark", icon: Moon, iconOnly: true },
        ]}
      />,
    )
    expect(screen.getByRole("radio", { name: "Light theme" }).getAttribute("aria-checked")).toBe("true")
    fireEvent.click(screen.getByRole("radio", { name: "Dark" }))
    expect(onChange).toHaveBeenCalledWith("dark")
  })
})
