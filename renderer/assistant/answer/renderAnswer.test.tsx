import { act, cleanup, fireEvent, render, screen } from "@testing-library/react"
import { afterEach, describe, expect, it, vi } from "vitest"
import { OPEN_READER_EVENT, type ReaderTarget } from "../../core/shell/readerTarget"
import { AnswerSources } from "./AnswerSources"
import { answerSources, citationResolver, numberRanges, sourceTooltip } from "./citations"
import type { EvidencePassage } from "./evidence"
import { renderAnswer, type RenderAnswerOptions } from "./renderAnswer"
import type { LinkResolver } from "./workspaceLinks"

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

const passage = (citekey: string | null, page: number | null, over: Partial<EvidencePassage> = {}) => ({
  text: `text of ${citekey}`,
  matched_text: `window of ${citekey}`,
  citekey,
  title: `Title ${citekey ?? "untitled"}`,
  page_no: page,
  paper_id: `paper-${citekey}`,
  file_id: `file-${citekey}`,
  rects: [],
  confidence: 0.9,
  ...over,
})

const EVIDENCE = [passage("smith", 4), passage("jones", 9), passage("smith", 7)]
const none = () => {}
const resolver = citationResolver(null, EVIDENCE, none)

function shown(text: string, options: RenderAnswerOptions = {}, links?: LinkResolver) {
  const { container } = render(<>{renderAnswer(text, resolver, links, options)}</>)
  return container.querySelector(".answer") as HTMLElement
}

function hoverText(element: Element): string | null {
  vi.useFakeTimers()
  fireEvent.pointerEnter(element)
  act(() => vi.advanceTimersByTime(150))
  return screen.getByRole("tooltip").textContent
}

const chips = (root: HTMLElement) => [...root.querySelectorAll(".answer-chip")].map((chip) => chip.textContent)

describe("renderAnswer citations", () => {
  it.each([
    ["numbers distinct markers by first appearance", "A [^e2]. B [^e1]. C [^e2].", ["[1]", "[2]", "[1]"]],
    ["splits a grouped marker", "A [^e1, e2] and [^e3,2] and [^e1 , e3].", ["[1]", "[2]", "[3]", "[2]", "[1]", "[3]"]],
    ["shows an unknown passage as unverified", "A [^e10] B [^e1]", ["[?]", "[1]"]],
    ["ignores markers in code", "`[^e2]` then [^e1]", ["[1]"]],
  ])("%s", (_, text, expected) => expect(chips(shown(text))).toEqual(expected))

  it("keeps markers literal without a resolver and explains an unverified one", () => {
    const { container } = render(<>{renderAnswer("See [^e1, e2].", null, null)}</>)
    expect(container.textContent).toBe("See [^e1, e2].")
    expect(container.querySelector(".answer-chip")).toBeNull()
    cleanup()
    expect(hoverText(shown("x [^e9]").querySelector(".answer-chip")!)).toBe(
      "Unverified citation - not backed by the retrieved evidence",
    )
  })

  it("previews the passage on hover and opens the reader at it", async () => {
    vi.useFakeTimers()
    const opened: ReaderTarget[] = []
    const listener = (event: Event) => opened.push((event as CustomEvent<ReaderTarget>).detail)
    window.addEventListener(OPEN_READER_EVENT, listener)
    const client = {
      references: {
        get: vi.fn(async () => ({
          paper: { title: "Smith's paper" },
          files: [
            { file_id: "other", path: "/store/other.pdf" },
            { file_id: "file-smith", path: "/store/smith.pdf" },
          ],
        })),
      },
    }
    render(<>{renderAnswer("Claim [^e3].", citationResolver(client as never, EVIDENCE, none))}</>)
    const chip = screen.getByRole("button", { name: "Citation 1: smith, p. 7" })
    fireEvent.pointerEnter(chip)
    act(() => vi.advanceTimersByTime(149))
    expect(screen.queryByRole("tooltip")).toBeNull()
    act(() => vi.advanceTimersByTime(1))
    expect(screen.getByRole("tooltip").textContent).toBe("window of smithsmith · p.7Open in reader →")
    fireEvent.pointerLeave(chip)
    fireEvent.pointerEnter(screen.getByRole("tooltip"))
    act(() => vi.advanceTimersByTime(500))
    fireEvent.keyDown(document, { key: "Escape" })
    expect(screen.queryByRole("tooltip")).toBeNull()
    fireEvent.click(chip)
    await act(async () => {})
    window.removeEventListener(OPEN_READER_EVENT, listener)
    expect(client.references.get).toHaveBeenCalledWith("paper-smith")
    expect(opened).toEqual([
      {
        filePath: "/store/smith.pdf",
        title: "Smith's paper", // The paper's own title, as the Library's row names the tab, not its key.
        paperId: "paper-smith",
        page: 7,
        rects: [],
        snippet: "window of smith",
      },
    ])
  })

  it("makes a plain chip for a passage it cannot open", () => {
    const root = render(<>{renderAnswer("x [^e1]", citationResolver(null, [passage("k", null)], none))}</>).container
    expect(root.querySelector("button")).toBeNull()
    expect(hoverText(root.querySelector(".answer-chip")!)).toBe("k")
  })
})

describe("renderAnswer text", () => {
  it.each([
    [
      "bold, italic and code",
      "a **b *c* `d`** e",
      '<p class="answer__paragraph"><span>a <strong>b <em>c</em> <code class="answer__inline-code">d</code></strong> e</span></p>',
    ],
    [
      "underscores inside words stay text",
      "snake_case_name and _it_",
      '<p class="answer__paragraph"><span>snake_case_name and <em>it</em></span></p>',
    ],
    [
      "identifiers keep their underscores, double ones too",
      "mcp__fenk__discover_papers, a__b__c beside __bold__",
      '<p class="answer__paragraph"><span>mcp__fenk__discover_papers, a__b__c beside <strong>bold</strong></span></p>',
    ],
    ["arithmetic stars stay text", "2*3*4", '<p class="answer__paragraph"><span>2*3*4</span></p>'],
    ["lines of a paragraph", "one\r\ntwo", '<p class="answer__paragraph"><span>one</span><span><br>two</span></p>'],
    [
      "a fence inside a paragraph stays text",
      "one\n```",
      '<p class="answer__paragraph"><span>one</span><span><br>```</span></p>',
    ],
    [
      "a code block to a line of backticks",
      "```ts\nlet a = **1**\n```\nafter",
      '<pre class="answer__code" data-language="ts"><code>let a = **1**</code></pre><p class="answer__paragraph"><span>after</span></p>',
    ],
    ["an unclosed code block to the end", "```\ncode", '<pre class="answer__code"><code>code</code></pre>'],
    [
      "a rule",
      "a.\n\n***\n\nb.",
      '<p class="answer__paragraph"><span>a.</span></p><hr class="answer__rule"><p class="answer__paragraph"><span>b.</span></p>',
    ],
    [
      "a list with blank lines and continued items",
      "- a\n  more\n\n- b\nafter.",
      '<ul class="answer__list"><li>a more</li><li>b</li></ul><p class="answer__paragraph"><span>after.</span></p>',
    ],
    ["an ordered list keeps its start", "3) c\n4. d", '<ol class="answer__list" start="3"><li>c</li><li>d</li></ol>'],
    [
      "a list interrupts a paragraph",
      "Points.\n1. a",
      '<p class="answer__paragraph"><span>Points.</span></p><ol class="answer__list"><li>a</li></ol>',
    ],
  ])("%s", (_, text, expected) => expect(shown(text).innerHTML).toBe(expected))

  it.each([
    ["a short first line", "Key findings\n\nBody.", "Key findings"],
    ["not a sentence", "It works.\n\nBody.", null],
    ["not after a closing parenthesis", "Results (2020)\n\nBody.", null],
    ["not in a one-block answer", "Key findings", null],
    ["not under four characters", "Key\n\nBody.", null],
    ["not over eighty characters", `${"w".repeat(81)}\n\nBody.`, null],
    ["not from two lines", "Key findings\nmore\n\nBody.", null],
  ])("takes the title line: %s", (_, text, expected) => {
    const root = shown(text)
    expect(root.querySelector(".answer__title")?.textContent ?? null).toBe(expected)
    expect(root.textContent).toBe(text.replace(/\n/g, ""))
  })

  it.each([
    ["open bold shows bold to its end", "so **very", "<strong>very</strong>"],
    ["open code shows code to its end", "run `make", '<code class="answer__inline-code">make</code>'],
    ["an open fence is not closed inline", "```\ncode", "<code>code</code>"],
  ])("while streaming, %s", (_, text, expected) =>
    expect(shown(text, { streaming: true }).innerHTML).toContain(expected),
  )

  it.each([
    ["https", "https://example.org/a", "a"],
    ["mailto in capitals", "MAILTO:me@example.org", "a"],
    ["a relative file name", "notes.md", "a"],
    ["a colon after a slash", "dir/a:b", "a"],
    ["javascript", "javascript:alert`1`", "span"],
    ["a colon after a question mark", "page?at=a:b", "a"],
    ["a file URL", "file:///etc/passwd", "span"],
  ])("links to %s as %s", (_, target, tag) => {
    const link = shown(`see [the page](${target})`).querySelector(".answer__paragraph span > *")
    expect(link?.tagName.toLowerCase()).toBe(tag)
    if (tag === "a")
      expect([link?.getAttribute("target"), link?.getAttribute("rel")]).toEqual(["_blank", "noopener noreferrer"])
    else expect(link?.getAttribute("title")).toBe(target)
  })

  it("lets the link resolver turn a link into an action", () => {
    const open = vi.fn()
    const links: LinkResolver = (target, text) =>
      target === "a.tex" ? { title: `Open ${target} (${text})`, onClick: open } : undefined
    shown("[the file](a.tex) and [site](https://x.org)", {}, links)
    fireEvent.click(screen.getByRole("button", { name: "the file" }))
    expect(open).toHaveBeenCalled()
    expect(screen.getByRole("link", { name: "site" }).getAttribute("href")).toBe("https://x.org")
  })
})

describe("answer sources", () => {
  const weak = [passage("smith", 4, { confidence: 0.2 }), passage("jones", 9), passage("smith", 7, { confidence: 0.5 })]
  const weakResolver = citationResolver(null, weak, none)

  it("groups cited passages by paper with their numbers, first page and best confidence", () => {
    const sources = answerSources("a [^e2] b [^e1] c [^e3] d [^e2] e [^e9]", weak, weakResolver)
    expect(sources.map(({ numbers, label, page, confidence }) => ({ numbers, label, page, confidence }))).toEqual([
      { numbers: [1], label: "jones", page: 9, confidence: 0.9 },
      { numbers: [2, 3], label: "smith", page: 4, confidence: 0.5 },
    ])
    expect(sourceTooltip({ numbers: [1], label: "smith", page: 4, confidence: 0.2 })).toBe(
      "smith · p.4 — lower-confidence match; verify against the source",
    )
    expect(sourceTooltip({ numbers: [1], label: "Title", confidence: 0.35 })).toBe("Title")
  })

  it.each([
    [[5, 1, 2, 3], "1–3, 5"],
    [[2], "2"],
    [[4, 6, 7], "4, 6–7"],
  ])("writes %j as %s", (numbers, expected) => expect(numberRanges(numbers)).toBe(expected))

  it("shows after the turn, or says the answer was grounded when it cites nothing", () => {
    const row = (text: string, finished: boolean, evidence: unknown[] = weak) =>
      render(
        <AnswerSources
          text={text}
          evidence={evidence}
          resolver={citationResolver(null, evidence, none)}
          finished={finished}
        />,
      ).container.textContent
    expect(row("a [^e1]", false)).toBe("")
    expect(row("a [^e1][^e2]", true)).toBe("Sources[1]smith[2]jones")
    expect(screen.getByLabelText("lower-confidence match")).toBeTruthy()
    expect(row("no markers", true)).toBe("Grounded in your library (3 passages).")
    expect(row("no markers", true, [weak[0]])).toBe("Grounded in your library (1 passage).")
    expect(row("no evidence", true, [])).toBe("")
  })
})
