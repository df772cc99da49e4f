import { cleanup, render, screen } from "@testing-library/react"
import { afterEach, describe, expect, it } from "vitest"
import { PlanScreen, type PlanScreenProps } from "./PlanScreen"

afterEach(cleanup)

const nothing = () => {}
const props: PlanScreenProps = {
  active: true,
  manuscripts: [],
  activity: [],
  loading: false,
  error: null,
  onNewManuscript: nothing,
  onOpenInWorkspace: nothing,
  onNavVenues: nothing,
  onSetStatus: nothing,
  onSetDeadline: nothing,
  onSetVenue: nothing,
  onSetVenueByAI: nothing,
  onClearVenue: nothing,
  onClearDeadline: nothing,
  onRemoveManuscript: nothing,
}

describe("PlanScreen", { timeout: 20_000 }, () => {
  it("keeps the manuscripts it has in its list when a reload fails, and says why in the centre", () => {
    const manuscripts = [{ id: "m1", title: "Thesis", status: "drafting" }]
    render(<PlanScreen {...props} manuscripts={manuscripts} error="request to /v1/manuscripts timed out" />)
    expect(screen.getByText("Couldn’t load your manuscripts.")).toBeTruthy()
    expect(screen.getByText("Thesis")).toBeTruthy()
    expect(screen.queryByText("No manuscripts yet")).toBeNull()
  })
})
