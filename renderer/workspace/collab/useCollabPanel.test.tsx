import { act, renderHook } from "@testing-library/react"
import { expect, it, vi } from "vitest"
import { CollabSession } from "./CollabSession"
import type { CollabState } from "./types"
import { useCollabPanel } from "./useCollabPanel"

it("the flag shows the panel, whose jump reveals the line of a character in its file's shared text", () => {
  const session = new CollabSession()
  session.openFile("sec/intro.tex", "one\ntwo\nthree")
  session.openFile("sec/more.tex", "four\nfive")
  const revealLine = vi.fn()
  const collab = { session } as unknown as CollabState
  const input = {
    collab,
    keptBeforeJoining: null,
    activePath: "main.tex",
    shownPaths: ["main.tex", "sec/intro.tex", "sec/more.tex"],
    userName: "Ada",
    getAnchor: () => null,
    revealLine,
  }
  const { result } = renderHook(() => useCollabPanel(input))
  expect(result.current.collabPanel).toBeNull()

  act(() => result.current.onToggleCollab())
  act(() => result.current.collabPanel!.onJump("sec/intro.tex", 9))
  expect(revealLine).toHaveBeenCalledWith("sec/intro.tex", 3)
  act(() => result.current.collabPanel!.onJump("sec/more.tex", 6))
  expect(revealLine).toHaveBeenLastCalledWith("sec/more.tex", 2)

  act(() => result.current.collabPanel!.onClose())
  expect([result.current.collabOpen, result.current.collabPanel]).toEqual([false, null])
})
