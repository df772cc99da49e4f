import { act, renderHook } from "@testing-library/react"
import { describe, expect, it } from "vitest"
import { manuscriptCategoryStore } from "./categoryStore"
import { usePlanView } from "./usePlanView"

const manuscripts = [
  { id: "a", title: "A", status: "drafting" },
  { id: "b", title: "B", status: "submitted" },
  { id: "c", title: "C", status: "submitted" },
]

describe("usePlanView", () => {
  it("filters by the chosen status and falls back to all when that category is deleted", () => {
    const { result } = renderHook(() => usePlanView(manuscripts))
    act(() => result.current.setScope("submitted"))
    expect(result.current.shown.map((m) => m.id)).toEqual(["b", "c"])
    expect([result.current.count("all"), result.current.count("submitted"), result.current.count("accepted")]).toEqual([
      3, 2, 0,
    ])

    act(() => manuscriptCategoryStore.remove("submitted"))
    expect(result.current.scope).toBe("all")
    expect(result.current.shown).toHaveLength(3)
    expect(result.current.scopes.map((scope) => scope.value)).not.toContain("submitted")
  })
})
