import { describe, expect, it } from "vitest"
import { manuscriptFolderName } from "./manuscriptFolderName"

describe("manuscriptFolderName", () => {
  it.each([
    ["a plain name stays", "Wombat burrows", "Wombat burrows"],
    ["slashes become spaces, reserved characters go", "Burrows/tunnels: a\\b <survey>?", "Burrows tunnels a b survey"],
    ["runs of white space, tabs and line breaks close up", "  Deep \t\n  burrows\u3000 ", "Deep burrows"],
    ["leading and trailing dots go", "...hidden. . .", "hidden"],
    ["nothing left is Untitled manuscript", '.. ?*"', "Untitled manuscript"],
    ["a long name keeps 80 characters, then its end is tidied", "w".repeat(79) + " .x", "w".repeat(79)],
    ["characters outside the BMP count once", "🦘".repeat(81), "🦘".repeat(80)],
  ])("%s", (_, name, folder) => expect(manuscriptFolderName(name)).toBe(folder))
})
