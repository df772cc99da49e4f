import { cleanup, render, screen } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import { toLibraryPaper } from "../../core/engine/libraryPaper"
import { ReferenceFacts } from "./ReferenceFacts"

afterEach(cleanup)

it("lists the keys of entries merged into the paper, and nothing when there are none", () => {
  const paper = toLibraryPaper({ paper_id: "p1", title: "Joint Work", citekey: "law2002" })
  const { rerender } = render(
    <ReferenceFacts paper={paper} citekey="law2002" resolving={false} doi={null} otherKeys={["law_joint_2002", "lj"]} />,
  )
  expect(screen.getByText("Other keys")).toBeTruthy()
  expect(screen.getByText("law_joint_2002, lj")).toBeTruthy()
  rerender(<ReferenceFacts paper={paper} citekey="law2002" resolving={false} doi={null} />)
  expect(screen.queryByText(/Other key/)).toBeNull()
})
