import { describe, expect, it } from "vitest"
import { elementHasName } from "./accessibleName"

describe("elementHasName", () => {
  it.each([
    [
      "an icon-only button",
      <button>
        <svg />
      </button>,
      false,
    ],
    ["a blank text", <button>{"  "}</button>, false],
    [
      "text inside a child element does not count",
      <button>
        <span>Save</span>
      </button>,
      false,
    ],
    ["a text child", <button>Save</button>, true],
    ["a number child", <button>{3}</button>, true],
    ["text in a nested list", <button>{[[<svg key="i" />], ["Close"]]}</button>, true],
    [
      "an aria-label",
      <button aria-label="Close">
        <svg />
      </button>,
      true,
    ],
    ["an aria-labelledby", <button aria-labelledby="title" />, true],
  ])("%s: %s", (_, element, expected) => {
    expect(elementHasName(element)).toBe(expected)
  })
})
