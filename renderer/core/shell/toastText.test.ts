import { expect, it } from "vitest"
import { toastText } from "./toastText"

it.each([
  ["an Error adds its message", new Error("permission denied"), "Couldn't open the folder — permission denied"],
  ["a text adds itself, trimmed", "  disk full ", "Couldn't open the folder — disk full"],
  ["a message equal to the text shows it once", new Error("Couldn't open the folder"), "Couldn't open the folder"],
  ["a blank message adds nothing", "   ", "Couldn't open the folder"],
  ["anything else adds nothing", { code: 5 }, "Couldn't open the folder"],
])("%s", (_, failure, expected) => expect(toastText(failure, "Couldn't open the folder")).toBe(expected))
