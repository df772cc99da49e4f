// A Markdown file of the project rendered beside its source, with the GitHub-flavoured extensions (tables, task
// lists, strikethrough, autolinks). Raw HTML in the file is shown as text, never run, and links are made safe the
// same way as in the assistant's answers.
import { useDeferredValue } from "react"
import Markdown, { defaultUrlTransform, type Components, type UrlTransform } from "react-markdown"
import remarkGfm from "remark-gfm"
import { X } from "lucide-react"
import { pathBaseName } from "../assistant/manuscriptPaths"
import { isSafeLinkTarget } from "../assistant/answer"
import { IconButton } from "../core/kit"

const REMARK_PLUGINS = [remarkGfm]

// Link targets reach the link component untouched so that it can show an unsafe one as plain text; every other
// address (images) goes through the library's own filter.
const urlTransform: UrlTransform = (url, key, node) =>
  key === "href" && node.tagName === "a" ? url : defaultUrlTransform(url)

const COMPONENTS: Components = {
  a: ({ href, children }) =>
    href && isSafeLinkTarget(href) ? (
      <a className="markdown-preview__link" href={href} target="_blank" rel="noopener noreferrer">
        {children}
      </a>
    ) : (
      <span className="markdown-preview__unsafe-link" title={href}>
        {children}
      </span>
    ),
}

export function MarkdownBody({ text }: { text: string }) {
  // Typing stays responsive in a long file: the preview catches up when React has time.
  const shown = useDeferredValue(text)
  return (
    <div className="markdown-preview__body">
      <Markdown remarkPlugins={REMARK_PLUGINS} urlTransform={urlTransform} components={COMPONENTS}>
        {shown}
      </Markdown>
    </div>
  )
}

type MarkdownPreviewProps = { path: string; text: string; onClose: () => void }

export function MarkdownPreview({ path, text, onClose }: MarkdownPreviewProps) {
  return (
    <section className="markdown-preview" aria-label={`Preview of ${pathBaseName(path)}`}>
      <header className="markdown-preview__header">
        <span className="markdown-preview__name">{pathBaseName(path)}</span>
        <IconButton icon={X} label="Close preview" size="sm" onClick={onClose} />
      </header>
      <MarkdownBody text={text} />
    </section>
  )
}
