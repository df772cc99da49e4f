import { act, renderHook, waitFor } from "@testing-library/react"
import type { ReactNode } from "react"
import { expect, it, vi } from "vitest"
import { TestEngineProvider } from "../../test-support/TestEngineProvider"
import type { EngineClient } from "./engineClient"
import { useLibraryPapers } from "./useLibraryPapers"

it("shows the table's rows without the abstracts, which come once a view searches and stay with later loads", async () => {
  let sendAbstracts = (_: Record<string, string>) => {}
  const list = vi.fn(async () => [
    { paper_id: "p1", title: "Owls" },
    { paper_id: "p2", title: "Larks", abstract: "Kept <i>as</i> sent" },
  ])
  const abstracts = vi.fn(() => new Promise<Record<string, string>>((resolve) => (sendAbstracts = resolve)))
  const client = { references: { list, abstracts } } as unknown as EngineClient
  const wrapper = ({ children }: { children: ReactNode }) => (
    <TestEngineProvider client={client}>{children}</TestEngineProvider>
  )
  const view = renderHook(({ searching }) => useLibraryPapers({ searching }), {
    wrapper,
    initialProps: { searching: false },
  })
  await waitFor(() => expect(view.result.current.papers.map((paper) => paper.title)).toEqual(["Owls", "Larks"]))
  expect(list).toHaveBeenCalledWith({ abstracts: false })
  expect(view.result.current.loading).toBe(false)
  expect(abstracts).not.toHaveBeenCalled()

  expect(view.result.current.abstractsPending).toBe(false)

  // A search waits for them, and says so until they are there.
  view.rerender({ searching: true })
  await waitFor(() => expect(abstracts).toHaveBeenCalledTimes(1))
  expect(view.result.current.abstractsPending).toBe(true)
  await act(async () => sendAbstracts({ p1: "Night <b>hunters</b> &amp; their prey", p2: "ignored" }))
  await waitFor(() => expect(view.result.current.papers[0].abstract).toBe("Night hunters & their prey"))
  expect(view.result.current.papers[1].abstract).toBe("Kept as sent")
  expect(view.result.current.abstractsPending).toBe(false)

  // A later load (after an import) brings them again with the list, the ones it had staying meanwhile.
  act(() => view.result.current.reload())
  await waitFor(() => expect(abstracts).toHaveBeenCalledTimes(2))
  expect(view.result.current.papers[0].abstract).toBe("Night hunters & their prey")
  expect(view.result.current.abstractsPending).toBe(false)
  await act(async () => sendAbstracts({ p1: "Night hunters, again" }))
  await waitFor(() => expect(view.result.current.papers[0].abstract).toBe("Night hunters, again"))
})
