import { act, renderHook } from "@testing-library/react"
import type { KeyboardEvent } from "react"
import { describe, expect, it, vi } from "vitest"
import type { ChatMessage } from "../conversationStore"
import { useChatComposer, type PendingPrompt } from "./useChatComposer"

type Overrides = {
  workspaceRoot?: string | null
  messages?: ChatMessage[]
  picked?: string[]
  groundedOptions?: (question: string) => Promise<Record<string, unknown> | undefined> | undefined
}

function setup(overrides: Overrides = {}) {
  const send = vi.fn(async () => {})
  const openSession = vi.fn()
  const markDraftTitle = vi.fn()
  const agent = { pickAttachments: async () => overrides.picked ?? [] } as never
  const hook = renderHook(
    ({ pendingPrompt }: { pendingPrompt?: PendingPrompt }) =>
      useChatComposer({
        agent,
        conversation: { messages: overrides.messages ?? [], streaming: false, send, openSession },
        ready: true,
        workspaceRoot: overrides.workspaceRoot ?? null,
        activityManuscriptId: "m1",
        markDraftTitle,
        groundedOptions: overrides.groundedOptions,
        pendingPrompt,
      }),
    { initialProps: {} },
  )
  return { ...hook, send, openSession, markDraftTitle }
}

const enter = (composing: boolean) =>
  ({
    key: "Enter",
    shiftKey: false,
    keyCode: composing ? 229 : 13,
    nativeEvent: { isComposing: composing },
    preventDefault: vi.fn(),
  }) as unknown as KeyboardEvent<HTMLTextAreaElement>

describe("useChatComposer", () => {
  it("leaves Enter to an input method while it composes, and sends on a plain Enter", async () => {
    const { result, send, markDraftTitle } = setup()
    act(() => result.current.setText("  What is new?  "))
    act(() => result.current.onKeyDown(enter(true)))
    expect(send).not.toHaveBeenCalled()
    await act(async () => result.current.onKeyDown(enter(false)))
    expect(send).toHaveBeenCalledWith("  What is new?  ", [], { activityManuscriptId: "m1" })
    expect(markDraftTitle).toHaveBeenCalledWith("What is new?")
    expect([result.current.text, result.current.canSend]).toEqual(["", false])
  })

  it("wraps a workspace question in the workspace prompt, but sends an attachment alone without it", async () => {
    const { result, send } = setup({ workspaceRoot: "/p", picked: ["/tmp/fig.png", "/tmp/fig.png"] })
    act(() => result.current.setText("Fix the intro"))
    await act(async () => result.current.submit())
    const [, , options] = send.mock.calls[0] as unknown as [string, string[], Record<string, string>]
    expect(options.workingDirectory).toBe("/p")
    expect(options.agentPrompt).toMatch(/^<workspace_context>\n[\s\S]*<\/workspace_context>\n\nFix the intro$/)

    await act(async () => result.current.attach())
    expect(result.current.attachments).toEqual(["/tmp/fig.png"])
    await act(async () => result.current.submit())
    expect(send.mock.calls[1]).toEqual(["", ["/tmp/fig.png"], { activityManuscriptId: "m1", workingDirectory: "/p" }])
  })

  it("sends a pending prompt once per nonce, and titles only the first visible question", async () => {
    const { rerender, send, markDraftTitle } = setup({ messages: [{ id: "u", role: "user", text: "Earlier" }] })
    await act(async () => rerender({ pendingPrompt: { nonce: 1, text: "Compare venues" } }))
    await act(async () => rerender({ pendingPrompt: { nonce: 1, text: "Compare venues" } }))
    expect(send).toHaveBeenCalledTimes(1)
    expect(markDraftTitle).not.toHaveBeenCalled()
  })

  it("sends a grounded question with its visible text and the evidence prompt, and a failed search ungrounded", async () => {
    let finish: (value: Record<string, unknown> | undefined) => void = () => {}
    const search = vi.fn(() => new Promise<Record<string, unknown> | undefined>((resolve) => (finish = resolve)))
    const { result, send, openSession, markDraftTitle } = setup({ groundedOptions: search })
    act(() => result.current.setText("Which papers agree?"))
    act(() => result.current.submit())
    expect([result.current.grounding, result.current.canSend]).toEqual([true, false])
    expect(openSession).toHaveBeenCalledTimes(1) // While the library is searched, not after.
    expect(markDraftTitle).not.toHaveBeenCalled() // Its write waits behind the turn's.
    await act(async () => finish({ agentPrompt: "Evidence: …", evidence: [{ text: "p" }] }))
    expect(markDraftTitle).toHaveBeenCalledWith("Which papers agree?")
    expect(send).toHaveBeenLastCalledWith("Which papers agree?", [], {
      activityManuscriptId: "m1",
      agentPrompt: "Evidence: …",
      evidence: [{ text: "p" }],
    })
    search.mockImplementationOnce(() => Promise.reject(new Error("engine returned 500")))
    await act(async () => result.current.send("Again"))
    expect(send).toHaveBeenLastCalledWith("Again", [], { activityManuscriptId: "m1" })
    expect(result.current.grounding).toBe(false)
  })
})
