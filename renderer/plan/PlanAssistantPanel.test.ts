import { describe, expect, it } from "vitest"
import { planViewContext } from "./PlanAssistantPanel"

describe("planViewContext", () => {
  it("names the selected manuscript with its venue's name, and none without a selection", () => {
    const selected = {
      id: "m1",
      title: "Quokka counts",
      root: "/home/u/Manuscripts/quokka",
      status: "drafting",
      venue: { id: "v1", name: "Ecology Letters" },
      deadline: "2027-01-15",
      deadlineSource: "manual" as const,
    }
    expect(planViewContext(selected)).toEqual({
      surface: "plan",
      currentManuscript: {
        id: "m1",
        title: "Quokka counts",
        root: "/home/u/Manuscripts/quokka",
        status: "drafting",
        venue: "Ecology Letters",
        deadline: "2027-01-15",
      },
    })
    expect(planViewContext({ id: "m2", title: "", status: "idea" }).currentManuscript).toMatchObject({
      root: null,
      venue: null,
      deadline: null,
    })
    expect(planViewContext(null)).toEqual({ surface: "plan", currentManuscript: null })
  })
})
