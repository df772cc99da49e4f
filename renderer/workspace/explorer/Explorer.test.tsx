import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it, vi } from "vitest"
import { Explorer } from "./Explorer"

afterEach(cleanup)

const handlers = () => ({
  onPreview: vi.fn(),
  onPin: vi.fn(),
  onCreateFile: vi.fn(async () => {}),
  onCreateFolder: vi.fn(async () => {}),
  onRename: vi.fn(async () => {}),
  onTrash: vi.fn(async () => {}),
  onRevealPath: vi.fn(async () => {}),
})

it("a new entry's name field holds the focus when the menu's click returns, before the next key can come", async () => {
  const nodes = [{ type: "dir" as const, name: "chapters", path: "chapters", children: [] }]
  render(<Explorer nodes={nodes} activePath={null} fileActivityByPath={new Map()} {...handlers()} />)
  fireEvent.contextMenu(screen.getByText("chapters"))
  const newFile = screen.getByText("New File").closest("button")!

  // As the browser delivers it, outside act: the field must hold the focus when the click's dispatch returns, for
  // in a busy page the user's first key may be the very next event.
  const reactActs = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT
  ;(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false
  try {
    newFile.dispatchEvent(new MouseEvent("click", { bubbles: true }))
    expect(document.activeElement?.getAttribute("aria-label")).toBe("File name")
  } finally {
    ;(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = reactActs
  }
  await act(async () => {})
})
