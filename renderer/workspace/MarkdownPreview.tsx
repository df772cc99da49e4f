// A Markdown file of the project rendered beside its source, with the GitHub-flavoured extensions (tables, task
// lists, strikethrough, autolinks). Raw HTML in the file is shown as text, never run, and links are made safe the
// same way as in the assistant's answers.
import { useDeferredValue, useMemo, useRef, type MouseEvent } from "react"
import Markdown, { defaultUrlTransform, type Components, type UrlTransform } from "react-markdown"
import remarkGfm from "remark-gfm"
import { X } from "lucide-react"
import { pathBaseName } from "../assistant/manuscriptPaths"
import { isSafeLinkTarget } from "../assistant/answer"
import { IconButton } from "../core/kit"
import { headingSlugs, markdownLinkTarget } from "./markdownLinks"

const REMARK_PLUGINS = [remarkGfm]

// Link targets reach the link component untouched so that it can show an unsafe one as plain text; every other
// address (images) goes through the library's own filter.
const urlTransform: UrlTransform = (url, key, node) =>
  key === "href" && node.tagName === "a" ? url : defaultUrlTransform(url)

/// Shows the heading of the preview's own text that `slug` names, as GitHub numbers repeated headings.
function showHeading(from: HTMLElement, slug: string) {
  const headings = [...(from.closest(".markdown-preview__body")?.querySelectorAll("h1, h2, h3, h4, h5, h6") ?? [])]
  const slugs = headingSlugs(headings.map((heading) => heading.textContent ?? ""))
  headings[slugs.indexOf(slug.toLowerCase())]?.scrollIntoView({ block: "start" })
}

type MarkdownBodyProps = {
  text: string
  /** The file the text is, root-relative: its relative links lead to the project's files and its own headings. */
  path?: string
  onOpenFile?: (path: string) => void
}

export function MarkdownBody({ text, path, onOpenFile }: MarkdownBodyProps) {
  // Typing stays responsive in a long file: the preview catches up when React has time.
  const shown = useDeferredValue(text)
  const latest = useRef(onOpenFile)
  latest.current = onOpenFile
  const components = useMemo<Components>(
    () => ({
      a: ({ href, children }) => {
        if (!href || !isSafeLinkTarget(href))
          return (
            <span className="markdown-preview__unsafe-link" title={href}>
              {children}
            </span>
          )
        const target = path === undefined ? ({ kind: "outside" } as const) : markdownLinkTarget(href, path)
        if (target.kind === "outside")
          return (
            <a className="markdown-preview__link" href={href} target="_blank" rel="noopener noreferrer">
              {children}
            </a>
          )
        const follow = (event: MouseEvent<HTMLAnchorElement>) => {
          event.preventDefault()
          if (target.kind === "heading") showHeading(event.currentTarget, target.slug)
          else if (target.kind === "file") latest.current?.(target.path)
        }
        return (
          <a className="markdown-preview__link" href={href} onClick={follow}>
            {children}
          </a>
        )
      },
    }),
    [path],
  )
  return (
    <div className="markdown-preview__body">
      <Markdown remarkPlugins={REMARK_PLUGINS} urlTransform={urlTransform} components={components}>
        {shown}
      </Markdown>
    </div>
  )
}

type MarkdownPreviewProps = { path: string; text: string; onClose: () => void; onOpenFile: (path: string) => void }

export function MarkdownPreview({ path, text, onClose, onOpenFile }: MarkdownPreviewProps) {
  return (
    <section className="markdown-preview" aria-label={`Preview of ${pathBaseName(path)}`}>
      <header className="markdown-preview__header">
        <span className="markdown-preview__name">{pathBaseName(path)}</span>
        <IconButton icon={X} label="Close preview" size="sm" onClick={onClose} />
      </header>
      <MarkdownBody text={text} path={path} onOpenFile={onOpenFile} />
    </section>
  )
}
