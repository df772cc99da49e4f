import { describe, expect, it } from "vitest"
import { tabHasOwnAssistant } from "./AssistantSidePanel"
import type { SECTIONS, SessionTab } from "../core/shell/sessionTabs"

const section = (name: (typeof SECTIONS)[number]): SessionTab => ({
  id: "section",
  kind: "section",
  title: name,
  closeable: true,
  section: name,
})

describe("the shell's assistant panel", () => {
  // Two assistants side by side would each answer the same page.
  it.each([
    ["references", true],
    ["plan", true],
    ["venues", true],
    ["reviews", true],
  ] as const)("steps aside on the %s section: %s", (name, aside) =>
    expect(tabHasOwnAssistant(section(name))).toBe(aside),
  )

  it("steps aside on a reader, whose side panel holds the paper's assistant, and shows with no tab", () => {
    const reader = { id: "r", kind: "reference", title: "Paper", closeable: true } as unknown as SessionTab
    expect(tabHasOwnAssistant(reader)).toBe(true)
    expect(tabHasOwnAssistant(null)).toBe(false)
  })
})
