import { expect, it, vi } from "vitest"
import { createLayoutRunner } from "./layoutRunner"
import type { LayoutRequest } from "./networkLayout"

// No worker starts here (jsdom has none), so the layout falls to the page, whose force library cannot load either.
vi.mock("d3-force", () => {
  throw new Error("Failed to fetch dynamically imported module")
})

it("says why when no layout can run, the page's own included", async () => {
  const failures: string[] = []
  const runner = createLayoutRunner(
    () => {},
    (message) => failures.push(message),
  )
  runner.layout({ run: 1 } as LayoutRequest)
  await vi.waitFor(() => expect(failures).toHaveLength(1))
  expect(failures[0]).not.toBe("")
  runner.dispose()
})
