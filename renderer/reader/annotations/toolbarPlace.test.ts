import { describe, expect, it } from "vitest"
import { toolbarPlace } from "./toolbarPlace"

const area = { left: 100, top: 50, right: 900, bottom: 750 }
const view = { width: 1000, height: 800 }
const size = { width: 160, height: 34 }

describe("toolbarPlace", () => {
  it.each([
    ["under the line where the drag ended", { x: 300, y: 200, top: 188 }, { left: 300, top: 206 }],
    ["above it when the area ends below it", { x: 300, y: 740, top: 728 }, { left: 300, top: 688 }],
    ["at the area's foot when the line lies below the area", { x: 300, y: 1120, top: 1108 }, { left: 300, top: 716 }],
    ["at the area's top when the line lies above it", { x: 300, y: 10, top: -2 }, { left: 300, top: 50 }],
    ["kept inside the area's right edge", { x: 880, y: 200, top: 188 }, { left: 740, top: 206 }],
    ["kept inside its left edge", { x: 20, y: 200, top: 188 }, { left: 100, top: 206 }],
  ])("%s", (_, anchor, expected) => expect(toolbarPlace(anchor, size, area, view)).toEqual(expected))

  it("keeps inside a window smaller than the area", () =>
    expect(
      toolbarPlace({ x: 950, y: 900, top: 888 }, size, { left: 0, top: 0, right: 1200, bottom: 1200 }, view),
    ).toEqual({
      left: 840,
      top: 766,
    }))
})
