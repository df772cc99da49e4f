import { cleanup, configure } from "@testing-library/react"
import { afterEach } from "vitest"

// Testing Library unmounts on its own only where the runner's globals are on, and ours are off: a component left
// mounted keeps its timers and subscriptions, and a store reset after the test then renders it again after the
// test's document is gone.
afterEach(() => cleanup())

// waitFor and findBy* wait for what a test checks; on a machine shared with builds 1 s is not enough to get there.
configure({ asyncUtilTimeout: 10_000 })
