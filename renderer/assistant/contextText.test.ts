import { expect, it } from "vitest"
import { truncateForContext } from "./contextText"

it.each([
  ["line ends made LF and trimmed", "  a\r\nb \n", 1200, "a\nb"],
  ["a text at the limit kept", "abcde", 5, "abcde"],
  ["a longer text cut with the count", "abcdefgh", 5, "abcde... [truncated 3 chars]"],
])("truncateForContext: %s", (_, text, limit, expected) => expect(truncateForContext(text, limit)).toBe(expected))
