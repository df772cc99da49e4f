import { act, cleanup, render, renderHook } from "@testing-library/react"
import { useState } from "react"
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"
import type { AgentStreamEnvelope } from "../assistant/agentEvents"
import { resetConversationStore } from "../assistant/conversationStore"
import { ASK_AI_EVENT, askForCitations, findCitationsPrompt } from "./askAi"
import { usePendingPrompts, WorkspaceInspector } from "./WorkspaceInspector"
import { stubResizeObserver } from "../test-support/stubResizeObserver"

afterEach(cleanup)

it("opens for each prompt handed over, counts repeats apart, and ignores an empty one", () => {
  const open = vi.fn()
  const { result } = renderHook(() => usePendingPrompts(open))
  act(() => void window.dispatchEvent(new CustomEvent(ASK_AI_EVENT, { detail: { prompt: "  " } })))
  act(() => void window.dispatchEvent(new CustomEvent(ASK_AI_EVENT, { detail: null })))
  expect(open).not.toHaveBeenCalled()
  expect(result.current.pending).toBeNull()

  act(() => askForCitations("Quokkas smile."))
  act(() => askForCitations("Quokkas smile."))
  expect(open).toHaveBeenCalledTimes(2)
  const first = result.current.pending!
  expect(first).toEqual({ text: findCitationsPrompt("Quokkas smile."), nonce: 1 })
  act(() => result.current.taken(first.nonce))
  expect(result.current.pending).toEqual({ text: first.text, nonce: 2 })
})

// A stand-in for the engine's agent: every turn streams until the test ends it.
function fakeAgent() {
  const handlers: ((envelope: AgentStreamEnvelope) => void)[] = []
  const turns: { conversationId: string; turnId: string; prompt: string }[] = []
  const agent = {
    onEvent: (handler: (envelope: AgentStreamEnvelope) => void) => (handlers.push(handler), () => {}),
    send: vi.fn(async (request: { conversationId: string; turnId: string; prompt: string }) => {
      turns.push(request)
      await new Promise(() => {})
    }),
    cancel: vi.fn(),
    providers: async () => [],
    onProviderStatus: () => () => {},
    models: async () => [],
    listConversations: async () => [],
    updateAppViewContext: () => {},
    pickAttachments: async () => [],
  }
  const finish = () => {
    const { conversationId, turnId } = turns.at(-1)!
    for (const handler of handlers) handler({ conversationId, turnId, event: { kind: "done" } })
  }
  const asked = () => turns.map((turn) => turn.prompt.split("</workspace_context>\n\n")[1])
  return { agent, finish, asked }
}

/// The inspector as the window holds it: the panel's open state and a fresh callback on every render.
function Window() {
  const [open, setOpen] = useState(false)
  return (
    <>
      <button onClick={() => setOpen((was) => !was)}>toggle</button>
      <WorkspaceInspector
        open={open}
        onOpenChange={(next) => setOpen(next)}
        projectRoot="/p/thesis"
        onOpenWorkspaceFile={() => {}}
        getViewContext={() => ({ surface: "workspace" })}
      />
    </>
  )
}

describe("hand-offs to the assistant in the workspace", () => {
  let fake: ReturnType<typeof fakeAgent>
  beforeEach(() => {
    stubResizeObserver()
    resetConversationStore()
    fake = fakeAgent()
    window.fenk = { agent: fake.agent } as never
  })
  afterEach(() => {
    delete window.fenk
    vi.unstubAllGlobals()
  })

  const settle = () => act(async () => await new Promise((done) => setTimeout(done, 0)))

  it("sends every hand-off, the same passage twice as two, and nothing again when the panel reopens", async () => {
    const view = render(<Window />)
    const prompt = findCitationsPrompt("Quokkas smile.")
    act(() => askForCitations("Quokkas smile."))
    await settle()
    expect(fake.asked()).toEqual([prompt])
    act(() => fake.finish())
    act(() => askForCitations("Quokkas smile."))
    await settle()
    expect(fake.asked()).toEqual([prompt, prompt])
    act(() => fake.finish())

    const toggle = view.getByRole("button", { name: "toggle" })
    act(() => toggle.click())
    await settle()
    act(() => toggle.click())
    await settle()
    expect(view.getByTestId("assistant-panel")).toBeTruthy()
    expect(fake.asked()).toHaveLength(2)
  })

  it("sends a hand-off made while an answer streams once that turn ends", async () => {
    render(<Window />)
    act(() => askForCitations("Quokkas smile."))
    await settle()
    act(() => askForCitations("Wallabies hop."))
    await settle()
    expect(fake.asked()).toEqual([findCitationsPrompt("Quokkas smile.")])
    act(() => fake.finish())
    await settle()
    expect(fake.asked()).toEqual([findCitationsPrompt("Quokkas smile."), findCitationsPrompt("Wallabies hop.")])
  })
})
