import { cleanup, render, screen } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import { Composer } from "./Composer"
import type { useChatComposer } from "./useChatComposer"

afterEach(cleanup)

it("a composer laid out while hidden keeps its one-row field instead of a field of no height", () => {
  const composer = { text: "", attachments: [], canSend: false } as unknown as ReturnType<typeof useChatComposer>
  render(
    <div hidden>
      <Composer
        composer={composer}
        streaming={false}
        failed={false}
        cancelled={false}
        interrupted={false}
        ready
        warning={null}
        modelMenu={null}
        onStop={() => {}}
        onRetry={() => {}}
        onContinue={() => {}}
      />
    </div>,
  )
  // Hidden, the field measures nothing (as it does in every layout here).
  expect((screen.getByRole("textbox", { name: "Message", hidden: true }) as HTMLTextAreaElement).style.height).toBe("")
})
