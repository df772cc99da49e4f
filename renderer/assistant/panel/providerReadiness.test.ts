import { describe, expect, it } from "vitest"
import { providerWarning } from "./providerReadiness"

describe("providerWarning", () => {
  it.each([
    ["nothing for a ready provider", { installed: true, authenticated: true }, null],
    ["a missing program", { installed: false, authenticated: false }, "codex not found on this machine"],
    [
      "the engine's sign-in hint and where to refresh",
      { installed: true, authenticated: false, detail: "Sign in: run `codex login`" },
      "Sign in: run `codex login`, then Refresh in Settings → AI assistant",
    ],
    [
      "its own hint without the engine's",
      { installed: true, authenticated: false },
      "Sign in: run `codex login`, then Refresh in Settings → AI assistant",
    ],
    [
      "why the program could not be asked, and where to look again",
      { installed: true, authenticated: false, status: "not-connected", detail: "`codex login status` did not answer" },
      "`codex login status` did not answer. Refresh in Settings → AI assistant to look again",
    ],
  ])("says %s", (_, status, expected) => expect(providerWarning("codex", status)).toBe(expected))
})
