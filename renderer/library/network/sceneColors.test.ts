import { expect, it } from "vitest"
import { parseSceneColor, readSceneColors, savedColor } from "./sceneColors"

it.each([
  ["#1a60cc", 0x1a60cc],
  [" #0000001A ", 0x000000],
  ["#abc", 0xaabbcc],
  ["#abcd", 0xaabbcc],
  ["rgba(255, 10, 0, 0.5)", 0xff0a00],
  ["rgb(1 2 3)", 0x010203],
  ["", null],
  ["#12345", null],
  ["teal", null],
])("reads the colour %j as %s", (text, expected) => expect(parseSceneColor(text)).toBe(expected))

it("lightens the accent for saved works, the default accent giving #81a7e2", () => {
  expect(savedColor(0x1a60cc)).toBe(0x81a7e2)
  expect(savedColor(0xffffff)).toBe(0xffffff)
})

it("falls back per colour when a property is missing or unreadable", () => {
  const colors = readSceneColors((property) => ({ "--accent": "#ff0000", "--border": "nonsense" })[property] ?? "")
  expect(colors.accent).toBe(0xff0000)
  expect(colors.saved).toBe(savedColor(0xff0000))
  expect(colors.edge).toBe(0x8e8e93)
  expect(colors.venue).toEqual({ journal: 0x30b0c7, conference: 0xe0699f, preprint: 0x9b7fc4, unknown: 0x8e8e93 })
})
