// `window.fenk` over a fake host, for tests of hooks and screens that reach the shell through the bridge.
import { createBridge, type FenkBridge } from "../core/bridge/bridge"
import { setHostSource } from "../core/bridge/hostTransport"
import { createFakeHost, type CommandAnswer, type FakeHost } from "./fakeHost"

export type FakeBridge = { fake: FakeHost; bridge: FenkBridge; uninstall(): void }

export function installFakeBridge(answers: Record<string, CommandAnswer> = {}, platform = "linux"): FakeBridge {
  const fake = createFakeHost(answers, platform)
  const bridge = createBridge({ kind: "substitute", host: fake.host })
  window.fenk = bridge
  return {
    fake,
    bridge,
    uninstall() {
      delete window.fenk
      setHostSource(null)
    },
  }
}
