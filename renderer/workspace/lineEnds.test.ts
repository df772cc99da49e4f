import { describe, expect, it } from "vitest"
import { diskText, heldText } from "./lineEnds"

describe("line ends", () => {
  it.each([
    ["LF only stays as it is", "a\nb\n", null],
    ["CR LF only", "a\r\nb\r\n", [true, true]],
    ["mixed, and no end on the last line", "a\r\nb\nc", [true, false]],
  ])("a file read: %s", (_, disk, crLf) => {
    const held = heldText(disk)
    expect(held).toEqual({ text: disk.replaceAll("\r\n", "\n"), crLf })
    expect(diskText(held.text, held)).toBe(disk)
  })

  const mixed = heldText("one\r\ntwo\r\nthree\nfour\n")
  it.each([
    ["keys typed on lines keep each line's end", "one!\r\ntwo\r\nthree\nfour?\n", "one!\ntwo\nthree\nfour?\n"],
    ["a line taken out takes its end along", "one\r\nthree\nfour\n", "one\nthree\nfour\n"],
    [
      "a new line takes the end of the line it was typed into",
      "one\r\ntw\r\no\r\nthr\nee\nfour\n",
      "one\ntw\no\nthr\nee\nfour\n",
    ],
    [
      "a new last line takes the end of the line before",
      "one\r\ntwo\r\nthree\nfour\nfive\n",
      "one\ntwo\nthree\nfour\nfive\n",
    ],
    ["a line end turned into text and back", "one\r\ntwo three\nfour\n", "one\ntwo three\nfour\n"],
  ])("%s", (_, expected, typed) => expect(diskText(typed, mixed)).toBe(expected))
})
