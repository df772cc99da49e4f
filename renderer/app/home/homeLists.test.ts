import { beforeEach, describe, expect, it } from "vitest"
import { applyAccent, initialsOf, parseProfile } from "../../core/stores/profileStore"
import { byRecentUse, parentFolderLabel, readRecentManuscripts, recordRecentManuscript } from "./recentManuscripts"
import { avatarHue } from "./ManuscriptAvatar"

describe("parentFolderLabel", () => {
  it.each([
    ["/Users/ada/Papers/thesis/", "~/Papers"],
    ["/home/ada/thesis", "~"],
    ["C:\\Papers\\thesis", "C:\\Papers"],
    ["thesis", "/"],
    ["/thesis", "/"],
    ["///", "/"],
    ["/srv/home/ada/x/y", "/srv/home/ada/x"],
  ])("%s shows as %s", (root, label) => expect(parentFolderLabel(root)).toBe(label))
})

describe("recent manuscripts", () => {
  beforeEach(() => localStorage.clear())

  it("moves a reopened id to the front without repeating it", () => {
    for (const id of ["A", "B", "A", ""]) recordRecentManuscript(id)
    expect(readRecentManuscripts()).toEqual(["A", "B"])
  })

  it("keeps at most 50 and reads foreign data as an empty list or skips non-text entries", () => {
    for (let i = 0; i < 55; i++) recordRecentManuscript(`m${i}`)
    expect(readRecentManuscripts()).toHaveLength(50)
    expect(readRecentManuscripts()[0]).toBe("m54")
    localStorage.setItem("wq.recentManuscripts", "{")
    expect(readRecentManuscripts()).toEqual([])
    localStorage.setItem("wq.recentManuscripts", '["a", 3, null, "b"]')
    expect(readRecentManuscripts()).toEqual(["a", "b"])
  })

  it("orders by recent use, the never-opened after in list order", () => {
    const list = ["m1", "m2", "m3", "m4"].map((id) => ({ id }))
    expect(byRecentUse(list, ["m3", "gone", "m1"]).map((m) => m.id)).toEqual(["m3", "m1", "m2", "m4"])
  })
})

describe("profile", () => {
  it("reads wrongly typed or old values as the defaults", () => {
    expect(parseProfile('{"name":5,"accent":"#0a84ff"}')).toEqual({ name: "", accent: "#1a60cc" })
    expect(parseProfile("not json")).toEqual({ name: "", accent: "#1a60cc" })
    expect(parseProfile('{"name":"Ada","accent":"#ff453a"}')).toEqual({ name: "Ada", accent: "#ff453a" })
  })

  it("sets the accent on the page, and the default removes it", () => {
    const root = document.createElement("div")
    applyAccent("#ff453a", root)
    expect(root.style.getPropertyValue("--accent")).toBe("#ff453a")
    applyAccent("#1a60cc", root)
    expect(root.style.getPropertyValue("--accent")).toBe("")
  })

  it.each([
    ["Owl", "OW"],
    ["Blue Sky Lab", "BL"],
    ["  ", "?"],
  ])("initials of %j are %s", (name, initials) => expect(initialsOf(name)).toBe(initials))

  it("computes the avatar hue from the seed", () => {
    expect(avatarHue("ab")).toBe((97 * 31 + 98) % 360)
  })
})
