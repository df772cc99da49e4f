import { afterEach, beforeEach, describe, expect, it, vi } from "vitest"

// Every store reads storage once at load, so each case seeds storage and loads a fresh copy.
async function load<T>(path: string, seed: Record<string, string> = {}): Promise<T> {
  localStorage.clear()
  for (const [key, value] of Object.entries(seed)) localStorage.setItem(key, value)
  vi.resetModules()
  return (await import(path)) as T
}

type ThemeModule = typeof import("./themeStore")
type AgentModule = typeof import("./agentSettingsStore")
type SettingsModule = typeof import("./settings")
type PanelModule = typeof import("./aiPanelStore")

function fakeColourScheme(dark: boolean) {
  const listeners: (() => void)[] = []
  const query = {
    matches: dark,
    addEventListener: (_: string, listener: () => void) => listeners.push(listener),
  }
  window.matchMedia = (() => query) as unknown as typeof window.matchMedia
  return (nextDark: boolean) => {
    query.matches = nextDark
    for (const listener of listeners) listener()
  }
}

// jsdom has no matchMedia; cases that need the system scheme install a fake.
beforeEach(() => {
  window.matchMedia = undefined as unknown as typeof window.matchMedia
})

afterEach(() => {
  delete (window as { fenk?: unknown }).fenk
  document.documentElement.className = ""
  document.documentElement.removeAttribute("data-theme")
  vi.restoreAllMocks()
})

describe("themeStore", () => {
  it.each([
    ["black", false, true, "black"],
    ["dark", false, true, null],
    ["light", true, false, null],
    ["sepia", false, true, null],
    [undefined, true, true, null],
    [undefined, false, false, null],
  ])("stored %s with a dark system %s: class dark %s, data-theme %s", async (stored, systemDark, dark, attr) => {
    fakeColourScheme(systemDark)
    await load<ThemeModule>("./themeStore", stored ? { "fenk.theme": stored } : {})
    expect(document.documentElement.classList.contains("dark")).toBe(dark)
    expect(document.documentElement.getAttribute("data-theme")).toBe(attr)
  })

  it("switching from black to light removes the class and the attribute and stores the choice", async () => {
    fakeColourScheme(false)
    const { themeStore } = await load<ThemeModule>("./themeStore", { "fenk.theme": "black" })
    themeStore.set("light")
    expect(document.documentElement.classList.contains("dark")).toBe(false)
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false)
    expect(localStorage.getItem("fenk.theme")).toBe("light")
  })

  it("follows the system only while the choice is system", async () => {
    const setSystemDark = fakeColourScheme(false)
    const { themeStore } = await load<ThemeModule>("./themeStore")
    const told = vi.fn()
    themeStore.subscribe(told)
    setSystemDark(true)
    expect(document.documentElement.classList.contains("dark")).toBe(true)
    expect(told).toHaveBeenCalledTimes(1)
    themeStore.set("light")
    told.mockClear()
    setSystemDark(false)
    setSystemDark(true)
    expect(document.documentElement.classList.contains("dark")).toBe(false)
    expect(told).not.toHaveBeenCalled()
  })
})

describe("agentSettingsStore at load", () => {
  it.each([
    ["claude", "claude"],
    ["gpt", "codex"],
    ["", "codex"],
  ])("stored provider %j loads as %s", async (stored, expected) => {
    const { agentSettingsStore } = await load<AgentModule>("./agentSettingsStore", { "fenk.provider": stored })
    expect(agentSettingsStore.getProvider()).toBe(expected)
  })

  it.each([
    [
      "keeps only non-blank texts of known providers, untrimmed",
      '{"codex":"  ","claude":" opus ","gemini":"x"}',
      { claude: " opus " },
    ],
    ["drops non-text models", '{"codex":5,"claude":null}', {}],
    ["reads corrupt JSON as empty", "{codex:", {}],
    ["reads a non-object as empty", '"gpt-5"', {}],
  ])("model record %s", async (_, stored, expected) => {
    const { agentSettingsStore } = await load<AgentModule>("./agentSettingsStore", {
      "fenk.agent.modelByProvider": stored,
    })
    expect(agentSettingsStore.getModels()).toEqual(expected)
  })

  it.each([
    ["false", false],
    ["true", true],
    ["FALSE", true],
    ["0", true],
  ])("web access stored %j is %s", async (stored, expected) => {
    const { agentSettingsStore } = await load<AgentModule>("./agentSettingsStore", {
      "fenk.agentWebAccessEnabled": stored,
    })
    expect(agentSettingsStore.getWebAccess()).toBe(expected)
  })
})

describe("agentSettingsStore with the engine's configuration", () => {
  function fakeAgentBridge(config: unknown) {
    const handlers: ((config: unknown) => void)[] = []
    const agent = {
      config: vi.fn(async () => config),
      updateConfig: vi.fn(async (_update: unknown) => Promise.reject(new Error("engine is not running"))),
      onConfig: (handler: (config: unknown) => void) => {
        handlers.push(handler)
        return () => {}
      },
    }
    ;(window as { fenk?: unknown }).fenk = { agent }
    return { agent, emit: (next: unknown) => handlers.forEach((h) => h(next)) }
  }

  it("takes the engine's answer over local storage once the real bridge exists, and reads it again on the first ready", async () => {
    // The order of the app's entry script: the bridge with its agent client first, then the store.
    const engine = { provider: "claude", modelByProvider: { claude: "opus", codex: "" }, webAccessEnabled: false }
    const fetchMock = vi.fn(async (url: string) => {
      expect(url).toBe("http://127.0.0.1:9/v1/agent/config")
      return new Response(JSON.stringify(engine), { status: 200 })
    })
    vi.stubGlobal("fetch", fetchMock)
    const statusHandlers: ((payload: unknown) => void)[] = []
    delete (window as { fenk?: unknown }).fenk
    window.__FENK_TEST_HOST__ = {
      invoke: async (command: string) =>
        command === "engine_connection" ? { baseUrl: "http://127.0.0.1:9", token: "t" } : null,
      listen: (event: string, handler: (payload: unknown) => void) => {
        if (event === "engine:status") statusHandlers.push(handler)
        return () => {}
      },
    }
    vi.resetModules()
    const { installBridge } = await import("../bridge/bridge")
    const { attachAgentClient } = await import("../../assistant/agentBridge")
    attachAgentClient(installBridge()!)
    const { agentSettingsStore, connectAgentConfig } = await load<AgentModule>("./agentSettingsStore", {
      "fenk.provider": "codex",
    })
    connectAgentConfig()
    await vi.waitFor(() => expect(agentSettingsStore.getProvider()).toBe("claude"))
    expect(agentSettingsStore.getModels()).toEqual({ claude: "opus" })
    expect(agentSettingsStore.getWebAccess()).toBe(false)
    expect(localStorage.getItem("fenk.provider")).toBe("claude")
    expect(localStorage.getItem("fenk.agent.modelByProvider")).toBe('{"claude":"opus"}')
    expect(localStorage.getItem("fenk.agentWebAccessEnabled")).toBe("false")
    expect(fetchMock).toHaveBeenCalledTimes(1)
    statusHandlers.forEach((h) => h({ status: "ready", generation: 1 }))
    statusHandlers.forEach((h) => h({ status: "ready", generation: 1 }))
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(2))
    delete window.__FENK_TEST_HOST__
    delete (window as { fenk?: unknown }).fenk
    vi.unstubAllGlobals()
  })

  it("keeps a pick made while an older answer of the engine is on its way", async () => {
    // The engine serves requests side by side: a read asked before the pick, and the answer to the provider's
    // update coming after the model's, both still name the provider the user left.
    const old = { provider: "claude", modelByProvider: { claude: "opus" }, webAccessEnabled: true }
    let answerRead: (config: unknown) => void = () => {}
    const answers: ((config: unknown) => void)[] = []
    const handlers: ((config: unknown) => void)[] = []
    const agent = {
      config: vi.fn(() => new Promise((done) => (answerRead = done))),
      updateConfig: vi.fn(
        () =>
          new Promise((done) =>
            answers.push((config) => {
              handlers.forEach((h) => h(config))
              done(config)
            }),
          ),
      ),
      onConfig: (handler: (config: unknown) => void) => {
        handlers.push(handler)
        return () => {}
      },
    }
    ;(window as { fenk?: unknown }).fenk = { agent }
    const { agentSettingsStore, connectAgentConfig } = await load<AgentModule>("./agentSettingsStore", {
      "fenk.provider": "claude",
    })
    connectAgentConfig()
    agentSettingsStore.setProvider("codex")
    agentSettingsStore.setModel("codex", "default")
    answerRead(old)
    answers[1]({ ...old, modelByProvider: { claude: "opus", codex: "default" } })
    answers[0]({ provider: "codex", modelByProvider: { claude: "opus", codex: "default" }, webAccessEnabled: true })
    await new Promise((done) => setTimeout(done, 0))
    expect(agentSettingsStore.getProvider()).toBe("codex")
    expect(agentSettingsStore.getModel("codex")).toBe("default")
    expect(localStorage.getItem("fenk.provider")).toBe("codex")
    delete (window as { fenk?: unknown }).fenk
  })

  it("notifies only the subscribers whose values changed", async () => {
    const { emit } = fakeAgentBridge(null)
    const { agentSettingsStore, connectAgentConfig } = await load<AgentModule>("./agentSettingsStore")
    connectAgentConfig()
    const provider = vi.fn()
    const web = vi.fn()
    agentSettingsStore.subscribeProvider(provider)
    agentSettingsStore.subscribeWebAccess(web)
    emit({ provider: "codex", modelByProvider: {}, webAccessEnabled: true })
    expect([provider.mock.calls.length, web.mock.calls.length]).toEqual([0, 0])
    emit({ provider: "nobody", modelByProvider: { codex: "gpt-5" } })
    expect([provider.mock.calls.length, web.mock.calls.length]).toEqual([1, 0])
    expect(agentSettingsStore.getProvider()).toBe("codex")
    emit({ provider: "codex", modelByProvider: { codex: "gpt-5" }, webAccessEnabled: false })
    expect([provider.mock.calls.length, web.mock.calls.length]).toEqual([1, 1])
  })

  it("sends each change to the engine and ignores the engine's failure", async () => {
    const { agent } = fakeAgentBridge(null)
    const { agentSettingsStore } = await load<AgentModule>("./agentSettingsStore")
    agentSettingsStore.setProvider("claude")
    agentSettingsStore.setModel("claude", "opus")
    agentSettingsStore.setModel("codex", "   ")
    agentSettingsStore.setWebAccess(false)
    expect(agent.updateConfig.mock.calls.map((c) => c[0])).toEqual([
      { provider: "claude" },
      { modelByProvider: { claude: "opus" } },
      { modelByProvider: { codex: null } },
      { webAccessEnabled: false },
    ])
    expect(agentSettingsStore.getModels()).toEqual({ claude: "opus" })
    expect(localStorage.getItem("fenk.agentWebAccessEnabled")).toBe("false")
  })
})

describe("plain settings", () => {
  it.each([
    ["a stored large size becomes default once", { "fenk.chatTextSize": "large" }, "default"],
    ["a migrated large size stays large", { "fenk.chatTextSize": "large", "fenk.chatTextSize.v2": "1" }, "large"],
    ["small is kept", { "fenk.chatTextSize": "small" }, "small"],
  ])("chat text size: %s", async (_, seed, expected) => {
    const { chatTextSizeSetting } = await load<SettingsModule>("./settings", seed)
    expect(chatTextSizeSetting.get()).toBe(expected)
    expect(localStorage.getItem("fenk.chatTextSize.v2")).toBe("1")
  })

  it("reads empty texts as the default and on/off flags as exactly true", async () => {
    const settings = await load<SettingsModule>("./settings", {
      "fenk.citation": "",
      "fenk.reminders": "yes",
      "fenk.emailDigest": "true",
    })
    expect(settings.citationStyleSetting.get()).toBe("APA")
    expect(settings.remindersSetting.get()).toBe(false)
    expect(settings.emailDigestSetting.get()).toBe(true)
    expect(settings.agentPresenceSetting.get()).toBe(true)
    settings.agentPresenceSetting.set(false)
    expect(localStorage.getItem("fenk.agentPresenceVisible")).toBe("false")
  })

  it("keeps a new value in memory when storage refuses the write", async () => {
    const { emailSetting } = await load<SettingsModule>("./settings")
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError")
    })
    emailSetting.set("ada@example.org")
    expect(emailSetting.get()).toBe("ada@example.org")
  })
})

describe("aiPanelStore", () => {
  it("opens the explore panel from storage, never stores the workspace one, writes a repeat once", async () => {
    const { aiPanelStore } = await load<PanelModule>("./aiPanelStore", { "fenk:ai-panel-open": "1" })
    expect([aiPanelStore.get("explore"), aiPanelStore.get("workspace")]).toEqual([true, false])
    const write = vi.spyOn(Storage.prototype, "setItem")
    aiPanelStore.set("explore", false)
    aiPanelStore.set("explore", false)
    aiPanelStore.set("workspace", true)
    expect(write.mock.calls).toEqual([["fenk:ai-panel-open", "0"]])
  })
})
