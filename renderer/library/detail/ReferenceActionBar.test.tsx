import { cleanup, render, screen } from "@testing-library/react"
import { afterEach, expect, it } from "vitest"
import type { LibraryPaper } from "../../core/engine/libraryPaper"
import { ReferenceActionBar } from "./ReferenceActionBar"

afterEach(cleanup)

const paper = (openAccessUrl?: string): LibraryPaper => ({
  id: "p1",
  title: "Maximum likelihood",
  authors: "A. Dempster",
  year: 1977,
  venue: "",
  type: "Journal",
  tags: [],
  read: false,
  citedIn: 0,
  doi: "",
  abstract: "",
  pdf: false,
  saved: true,
  openAccessUrl,
})

function renderBar(openAccessUrl?: string, link?: string) {
  const noop = () => {}
  render(
    <ReferenceActionBar
      paper={paper(openAccessUrl)}
      link={link}
      saved
      onSave={noop}
      onCite={noop}
      citeStatus={null}
      exporting={false}
      canExport
      onExport={noop}
      exportStatus={null}
    />,
  )
}

it.each([
  ["an open-access copy", "https://arxiv.org/abs/1", "https://arxiv.org/abs/1", "Read (OA)", "https://arxiv.org/abs/1"],
  ["a publisher's page", undefined, "http://www.jstor.org/stable/2334029", "Open link", "http://www.jstor.org/stable/2334029"],
  ["nothing", undefined, undefined, null, null],
])("offers to read only an open-access copy, and opens any other link as a link: %s", (_, open, link, text, href) => {
  renderBar(open, link)
  const anchors = screen.queryAllByRole("link")
  expect(anchors.map((anchor) => anchor.textContent?.trim())).toEqual(text ? [text] : [])
  if (href) expect(anchors[0].getAttribute("href")).toBe(href)
})
