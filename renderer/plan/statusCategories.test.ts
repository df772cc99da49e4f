import { beforeEach, describe, expect, it, vi } from "vitest"
import { createCategoryStore } from "./categoryStore"
import {
  categorySlug,
  guessCategoryColor,
  sanitizeCategories,
  statusColorIn,
  statusLabelIn,
  type StatusCategory,
} from "./statusCategories"

const DEFAULTS: StatusCategory[] = [
  { id: "todo", label: "Todo", color: "slate", order: 0, active: true },
  { id: "done", label: "Done", color: "green", order: 1, active: false },
]

describe("guessCategoryColor", () => {
  it.each([
    ["Camera Ready", "green"],
    ["Revision", "amber"],
    ["Presented", "blue"],
    ["Unfinished", "green"],
    ["On hold", "red"],
    ["xyz", "blue"], // hash 119193
    ["Grant", "violet"],
    ["Rebuttal", "blue"], // the running hash passes 2^32
  ])("%s gives %s", (label, color) => expect(guessCategoryColor(label)).toBe(color))
})

describe("categorySlug", () => {
  it.each([
    ["  Camera Ready  ", "camera-ready"],
    ["!!!", "status"],
    ["Überarbeitung", "berarbeitung"],
    ["Under -- review__2", "under-review-2"],
  ])("%j gives %s", (label, slug) => expect(categorySlug(label)).toBe(slug))
})

describe("sanitizeCategories", () => {
  it("drops repeated ids, fills defaults per field and sorts by order", () => {
    const stored = [
      { id: "a", label: "A", order: 2 },
      { id: "b", label: "B", order: 1, color: "mauve" },
      { id: "a", label: "C" },
      { id: "", label: "empty id" },
      { id: "c", label: "   " },
      "text",
    ]
    expect(sanitizeCategories(stored, DEFAULTS)).toEqual([
      { id: "b", label: "B", color: "slate", order: 1, active: true },
      { id: "a", label: "A", color: "slate", order: 2, active: true },
    ])
  })

  it.each([
    ["an empty array", []],
    ["an object", { id: "a" }],
    ["nothing", undefined],
  ])("loads the defaults for %s", (_, value) => expect(sanitizeCategories(value, DEFAULTS)).toEqual(DEFAULTS))
})

describe("status label and colour", () => {
  it.each([
    ["under_review-2", "Under review 2"],
    ["--", "Unknown"],
    ["todo", "Todo"],
  ])("%s reads %s", (status, label) => expect(statusLabelIn(status, status === "todo" ? DEFAULTS : [])).toBe(label))

  it("draws an unknown status in the tertiary text colour", () => {
    expect(statusColorIn("done", DEFAULTS)).toBe("var(--color-success)")
    expect(statusColorIn("done ", DEFAULTS)).toBe("var(--text-tertiary)")
  })
})

describe("createCategoryStore", () => {
  beforeEach(() => localStorage.clear())

  it("adds with a free slug, a trimmed label and a guessed colour, and saves the renumbered list", () => {
    const store = createCategoryStore({ key: "k", defaults: DEFAULTS })
    const listener = vi.fn()
    store.subscribe(listener)
    expect(store.add({ label: "  Camera Ready " })).toEqual({
      id: "camera-ready",
      label: "Camera Ready",
      color: "green",
      order: 2,
      active: true,
    })
    expect(store.add({ label: "!!!" })?.id).toBe("status")
    expect(store.add({ label: "???" })?.id).toBe("status-2")
    expect(store.add({ label: "..." })?.id).toBe("status-3")
    expect(store.add({ label: "   " })).toBeNull()
    // "all" is the id of the scope that shows every item, so a category labelled All takes another.
    expect(store.add({ label: "All" })?.id).toBe("all-2")
    expect(listener).toHaveBeenCalledTimes(5)
    expect(JSON.parse(localStorage.getItem("k")!).map((c: StatusCategory) => c.order)).toEqual([0, 1, 2, 3, 4, 5, 6])
  })

  it("guesses the colour again on a rename unless the patch gives one", () => {
    const store = createCategoryStore({
      key: "k",
      defaults: [{ id: "drafting", label: "Drafting", color: "slate", order: 0, active: true }],
    })
    store.update("drafting", { label: "Done" })
    expect(store.getCategories()[0]).toMatchObject({ id: "drafting", label: "Done", color: "green" })
    store.update("drafting", { label: "Waiting", color: "pink" })
    expect(store.getCategories()[0].color).toBe("pink")
    store.update("drafting", { label: "   " })
    expect(store.getCategories()[0].label).toBe("Waiting")
  })

  it("keeps the last category and clamps moves", () => {
    const store = createCategoryStore({ key: "k", defaults: DEFAULTS })
    store.moveTo("todo", 9)
    expect(store.getCategories().map((c) => c.id)).toEqual(["done", "todo"])
    const before = store.getCategories()
    store.moveTo("todo", 1)
    store.moveTo("missing", 0)
    expect(store.getCategories()).toBe(before)
    store.remove("done")
    store.remove("todo")
    expect(store.getCategories().map((c) => c.id)).toEqual(["todo"])
    expect(store.getDefaultId()).toBe("todo")
  })

  it("reads the stored list once and survives text that is not JSON", () => {
    localStorage.setItem("k", "{not json")
    expect(createCategoryStore({ key: "k", defaults: DEFAULTS }).getCategories()).toEqual(DEFAULTS)
    localStorage.setItem("k", JSON.stringify([{ id: "x", label: "X", color: "teal", order: 0, active: false }]))
    expect(createCategoryStore({ key: "k", defaults: DEFAULTS }).getCategories()).toEqual([
      { id: "x", label: "X", color: "teal", order: 0, active: false },
    ])
  })
})
