import { expect, it } from "vitest"
import { nextZoom, storedZoom, zoomPage } from "./pageZoom"

it.each([
  [100, "zoom-in", 110],
  [200, "zoom-in", 200],
  [100, "zoom-out", 90],
  [50, "zoom-out", 50],
  [170, "zoom-reset", 100],
] as const)("%i%% with %s gives %i%%", (from, command, to) => expect(nextZoom(from, command)).toBe(to))

it("remembers the zoom and ignores a stored value out of range", () => {
  localStorage.setItem("fenk.zoom", "900")
  expect(storedZoom()).toBe(100)
  zoomPage("zoom-in")
  zoomPage("zoom-in")
  expect(storedZoom()).toBe(120)
  expect(document.documentElement.style.getPropertyValue("zoom")).toBe("1.2")
  zoomPage("zoom-reset")
  expect(document.documentElement.style.getPropertyValue("zoom")).toBe("")
})
