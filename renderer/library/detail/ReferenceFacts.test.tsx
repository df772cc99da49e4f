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

it("names the key its file gave the paper when another paper had it", () => {
  const paper = toLibraryPaper({ paper_id: "p2", title: "Graph Methods", citekey: "smith2020graph" })
  const { rerender } = render(
    <ReferenceFacts paper={paper} citekey="smith2020graph" resolving={false} doi={null} fileKey="smith2020" />,
  )
  expect(screen.getByText("Key in its file")).toBeTruthy()
  expect(screen.getByText("smith2020").closest(".paper-detail__fact")?.textContent).toContain("another paper's key")
  rerender(<ReferenceFacts paper={paper} citekey="smith2020graph" resolving={false} doi={null} />)
  expect(screen.queryByText("Key in its file")).toBeNull()
})
