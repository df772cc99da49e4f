import { cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import type { EngineClient } from "../../core/engine/engineClient"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import { AbstractSection } from "./AbstractSection"

afterEach(cleanup)

function renderAbstract(abstract: string, text: (body: any) => Promise<unknown>) {
  const requests: unknown[] = []
  const client = { translations: { text: (body: unknown) => (requests.push(body), text(body)) } }
  render(
    <TestEngineProvider client={client as unknown as EngineClient}>
      <AbstractSection abstract={abstract} />
    </TestEngineProvider>,
  )
  return requests
}

it("toggles between translation and original, asking the engine only once", async () => {
  const requests = renderAbstract("  Deep nets.  ", async (body) => ({ target_text: `[ko] ${body.text}` }))
  const button = () => screen.getByTitle(/Translate via an online service/)
  fireEvent.click(button())
  await screen.findByText("[ko] Deep nets.")
  fireEvent.click(button())
  expect(screen.getByText("Deep nets.")).toBeTruthy()
  fireEvent.click(button())
  await screen.findByText("[ko] Deep nets.")
  expect(requests).toEqual([{ text: "Deep nets.", source_lang: "auto", target_lang: "ko" }])
})

it("a failed translation says why above the untranslated text", async () => {
  renderAbstract("Deep nets.", () => Promise.reject(new Error("Translation is unavailable")))
  fireEvent.click(screen.getByRole("button", { name: /한국어로 번역/ }))
  await screen.findByText("Couldn’t translate: Translation is unavailable")
  expect(screen.getByText("Deep nets.")).toBeTruthy()
})

it("an abstract of blanks has no translate button", () => {
  renderAbstract(" \n ", async () => ({}))
  expect([screen.getByText("No abstract.") !== null, screen.queryByRole("button")]).toEqual([true, null])
})
