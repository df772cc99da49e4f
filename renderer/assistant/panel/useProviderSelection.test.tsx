import { act, renderHook, waitFor } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import { agentSettingsStore } from "../../core/stores/agentSettingsStore"
import type { AgentModel } from "../agentClient"
import { resetModelsStore } from "./modelsStore"
import type { ProviderStatusMap } from "./providerReadiness"
import { useProviderSelection } from "./useProviderSelection"

const models: AgentModel[] = [
  { provider: "codex", id: "gpt", label: "GPT", isDefault: true },
  { provider: "claude", id: "opus", label: "Opus", isDefault: true },
]

function setup(messageCount: number, streaming = false) {
  const agent = { models: vi.fn(async () => models), prewarm: vi.fn(), updateConfig: vi.fn(async () => ({})) }
  window.fenk = { agent } as never
  const cancel = vi.fn()
  const newChat = vi.fn()
  const hook = renderHook(() =>
    useProviderSelection({
      agent: agent as never,
      statuses: {},
      engineReady: false,
      messageCount,
      streaming,
      cancel,
      newChat,
    }),
  )
  return { ...hook, cancel, newChat }
}

afterEach(() => {
  delete window.fenk
  resetModelsStore()
})

describe("useProviderSelection", () => {
  it("clears a stored model the provider no longer offers once the list arrives", async () => {
    agentSettingsStore.setProvider("codex")
    agentSettingsStore.setModel("codex", "retired")
    const { result } = setup(0)
    expect(result.current.model).toBe("retired")
    await waitFor(() => expect(result.current.models.loaded).toBe(true))
    expect([result.current.model, agentSettingsStore.getModel("codex")]).toEqual([undefined, undefined])
  })

  it.each([
    ["an empty chat switches in place", 0, false, 0, 0],
    ["an idle chat with messages starts a new chat, stopping nothing", 3, false, 0, 1],
    ["a streaming answer is stopped before the new chat", 3, true, 1, 1],
  ])("picking the other provider's model: %s", async (_, messageCount, streaming, stops, newChats) => {
    agentSettingsStore.setProvider("codex")
    const { result, cancel, newChat } = setup(messageCount, streaming)
    act(() => result.current.pickModel(models[1]))
    expect([cancel.mock.calls.length, newChat.mock.calls.length]).toEqual([stops, newChats])
    expect([result.current.provider, result.current.model, result.current.label]).toEqual(["claude", "opus", "Opus"])
    expect([agentSettingsStore.getProvider(), agentSettingsStore.getModel("claude")]).toEqual(["claude", "opus"])
  })

  it("loads a provider's models once it becomes ready, though the list was loaded before", async () => {
    const codexOnly = models.filter((m) => m.provider === "codex")
    const agent = { models: vi.fn(async () => codexOnly), prewarm: vi.fn() }
    window.fenk = { agent } as never
    const signedOut = { claude: { installed: true, authenticated: false } }
    const ready = { claude: { installed: true, authenticated: true } }
    const { result, rerender } = renderHook(
      ({ statuses }: { statuses: ProviderStatusMap }) =>
        useProviderSelection({
          agent: agent as never,
          statuses,
          engineReady: true,
          messageCount: 0,
          streaming: false,
          cancel: vi.fn(),
          newChat: vi.fn(),
        }),
      { initialProps: { statuses: signedOut as ProviderStatusMap } },
    )
    await waitFor(() => expect(result.current.models.loaded).toBe(true))
    const asked = agent.models.mock.calls.length
    agent.models.mockImplementation(async () => models)
    rerender({ statuses: ready })
    await waitFor(() => expect(result.current.models.models).toEqual(models))
    expect(agent.models).toHaveBeenCalledTimes(asked + 1)
    rerender({ statuses: { ...ready } }) // Still ready, its models known: nothing more to ask.
    await act(async () => {})
    expect(agent.models).toHaveBeenCalledTimes(asked + 1)
  })
})
