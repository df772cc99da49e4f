import { afterEach, expect, it, vi } from "vitest"
import { act, cleanup, renderHook } from "@testing-library/react"
import { ASK_AI_EVENT, askForCitations } from "./askAi"
import { usePendingPrompt } from "./WorkspaceInspector"

afterEach(cleanup)

it("opens for each prompt handed over, counts repeats apart, and ignores an empty one", () => {
  const open = vi.fn()
  const { result } = renderHook(() => usePendingPrompt(open))
  act(() => void window.dispatchEvent(new CustomEvent(ASK_AI_EVENT, { detail: { prompt: "  " } })))
  act(() => void window.dispatchEvent(new CustomEvent(ASK_AI_EVENT, { detail: null })))
  expect(open).not.toHaveBeenCalled()
  expect(result.current).toBeNull()

  act(() => askForCitations("Quokkas smile."))
  const first = result.current
  act(() => askForCitations("Quokkas smile."))
  expect(open).toHaveBeenCalledTimes(2)
  expect(result.current?.text).toBe(first?.text)
  expect([first?.nonce, result.current?.nonce]).toEqual([1, 2])
})
