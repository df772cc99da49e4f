import { act, cleanup, render, screen, waitFor } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import type { EngineClient } from "../core/engine/engineClient"
import { TestEngineProvider } from "../test-support/TestEngineProvider"
import { ImportQueueProvider, useImportQueue, type ImportQueue } from "./ImportQueueProvider"
import { LibrarySidebar } from "./LibrarySidebar"

afterEach(cleanup)

it("the import button reads Importing and stays disabled while the queue works", async () => {
  let release!: () => void
  const client = {
    references: {
      importFile: () => new Promise((resolve) => (release = () => resolve({ added: 1, imported: [] }))),
      citations: async () => [{}],
    },
  } as unknown as EngineClient
  let queue!: ImportQueue
  function Grab() {
    queue = useImportQueue()
    return null
  }
  const none = () => {}
  render(
    <TestEngineProvider client={client}>
      <ImportQueueProvider>
        <Grab />
        <LibrarySidebar
          open
          onOpenChange={none}
          libraryCount={0}
          collections={[]}
          counts={new Map()}
          activeCollection={null}
          commonView={false}
          onPickAll={none}
          onPickCollection={none}
          onAddCollection={none}
          onRemoveCollection={none}
          onRenameCollection={none}
          onPickCommon={none}
          onOpenImport={none}
        />
      </ImportQueueProvider>
    </TestEngineProvider>,
  )
  expect(screen.getByRole("button", { name: "Import references" }).hasAttribute("disabled")).toBe(false)
  act(() => queue.start([new File(["@misc{a, title={A}}"], "a.bib")]))
  const busy = screen.getByRole("button", { name: /^Importing/ })
  expect(busy.hasAttribute("disabled")).toBe(true)
  await waitFor(() => expect(release).toBeTypeOf("function"))
  await act(async () => release())
  await waitFor(() => expect(screen.getByRole("button", { name: "Import references" })).toBeTruthy())
})
