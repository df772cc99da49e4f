import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, expect, it, vi } from "vitest"
import type { EngineClient } from "../core/engine/engineClient"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import { LibraryEmptyState } from "./LibraryEmptyState"

afterEach(cleanup)

const engineAnswering = (answer: () => unknown) => {
  const fetchCitations = vi.fn(async () => [])
  const client = { references: { addByDoi: vi.fn(async () => answer()), fetchCitations } } as unknown as EngineClient
  return { client, fetchCitations }
}

it.each([
  ["a found paper is added", () => ({ paper: { paper_id: "p1", title: "Attention" } }), "Added: Attention", ""],
  ["an unknown DOI keeps the field", () => ({ paper: null }), "No match for that DOI.", "10.1/x"],
  [
    "a refusal is the engine's text",
    () => Promise.reject(new Error("Not a DOI: 10.1/x")),
    "Failed: Not a DOI: 10.1/x",
    "10.1/x",
  ],
])("adding by DOI: %s", async (_, answer, status, fieldAfter) => {
  const { client, fetchCitations } = engineAnswering(answer)
  const onAdded = vi.fn()
  render(
    <TestEngineProvider client={client}>
      <LibraryEmptyState onChooseFiles={() => {}} onDrop={() => {}} onAdded={onAdded} />
    </TestEngineProvider>,
  )
  act(() => screen.getByRole("button", { name: /From identifiers/ }).click())
  const add = screen.getByRole("button", { name: "Add" }) as HTMLButtonElement
  expect(add.disabled).toBe(true)
  const field = screen.getByLabelText("DOI") as HTMLInputElement
  fireEvent.change(field, { target: { value: " 10.1/x " } })
  await act(async () => fireEvent.submit(field.form!))
  expect(client.references.addByDoi).toHaveBeenCalledWith({ doi: "10.1/x" })
  expect(screen.getByText(status)).toBeTruthy()
  expect(field.value.trim()).toBe(fieldAfter)
  const added = fieldAfter === ""
  expect(onAdded).toHaveBeenCalledTimes(added ? 1 : 0)
  expect(fetchCitations.mock.calls).toEqual(added ? [["p1"]] : [])
})
