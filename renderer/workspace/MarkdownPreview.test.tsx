import { cleanup, fireEvent, render } from "@testing-library/react"
import { afterEach, describe, expect, it } from "vitest"
import { MarkdownBody } from "./MarkdownPreview"

afterEach(cleanup)

const body = (text: string) => render(<MarkdownBody text={text} path="main.md" />).container.querySelector(".markdown-preview__body")!

describe("markdown preview", () => {
  it("renders the GitHub-flavoured table, task list and strikethrough", () => {
    const shown = body(
      ["| Term | Count |", "|---|--:|", "| alpha | 3 |", "", "- [x] draft", "- [ ] review", "", "~~old~~"].join("\n"),
    )
    expect([...shown.querySelectorAll("th")].map((cell) => cell.textContent)).toEqual(["Term", "Count"])
    expect([...shown.querySelectorAll("td")].map((cell) => cell.textContent)).toEqual(["alpha", "3"])
    const boxes = [...shown.querySelectorAll<HTMLInputElement>("li input[type=checkbox]")]
    expect(boxes.map((box) => [box.checked, box.disabled])).toEqual([
      [true, true],
      [false, true],
    ])
    expect(shown.querySelector("del")?.textContent).toBe("old")
  })

  it.each([
    ["a script block", "<script>window.injected = 1</script>", "script"],
    ["an inline image with a handler", "Hi <img src=x onerror=alert(1)> there", "img"],
    ["an iframe", '<iframe src="https://example.org"></iframe>', "iframe"],
    ["an inline anchor", '<a href="javascript:alert(1)">go</a>', "a"],
  ])("shows %s as text instead of injecting it", (_, source, tag) => {
    const shown = body(source)
    expect(shown.querySelector(tag)).toBeNull()
    expect(shown.textContent).toContain(source.includes("<script>") ? "<script>" : `<${tag}`)
  })

  it.each([
    ["javascript:", "[run](javascript:alert(1))"],
    ["upper case", "[run](JAVASCRIPT:alert(1))"],
    ["a tab hidden in an entity", "[run](java&#x09;script:alert(1))"],
    ["data:", "[run](data:text/html,<b>x</b>)"],
    ["vbscript:", "[run](vbscript:msgbox)"],
  ])("keeps a %s link as unclickable text", (_, source) => {
    const shown = body(source)
    expect(shown.querySelector("a")).toBeNull()
    expect(shown.querySelector(".markdown-preview__unsafe-link")?.textContent).toBe("run")
  })

  it("opens web links outside the page, keeps relative ones in it, and drops an image's script address", () => {
    const shown = body(
      "[site](https://example.org/a) [next](chapter-2.md) www.example.com\n\n![x](javascript:alert(1))",
    )
    const links = [...shown.querySelectorAll("a")]
    expect(links.map((link) => [link.getAttribute("href"), link.target])).toEqual([
      ["https://example.org/a", "_blank"],
      ["chapter-2.md", ""],
      ["http://www.example.com", "_blank"],
    ])
    expect(shown.querySelector("img")?.getAttribute("src") ?? "").toBe("")
  })

  it("opens a linked project file in the workspace", () => {
    const opened: string[] = []
    const shown = render(
      <MarkdownBody text="[next](../chapter-2.md#start)" path="notes/a.md" onOpenFile={(path) => opened.push(path)} />,
    ).container
    fireEvent.click(shown.querySelector("a")!)
    expect(opened).toEqual(["chapter-2.md"])
  })
})
