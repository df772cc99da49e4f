// Where a link of a project's Markdown file leads from its preview: a heading of the same file, another file of
// the project, or a place outside the app. The page itself cannot follow a relative address: it is the app's own
// page, not the file's folder.
import { pathDirName } from "../assistant/manuscriptPaths"

export type MarkdownLink =
  | { kind: "heading"; slug: string }
  | { kind: "file"; path: string }
  | { kind: "outside" }
  | { kind: "nowhere" }

/// The anchor GitHub gives a heading: lower case, spaces as hyphens, punctuation dropped.
export const headingSlug = (text: string) =>
  text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}\s_-]/gu, "")
    .replace(/\s/g, "-")

/// The slugs of headings in document order, a repeated one numbered as GitHub numbers it ("notes", "notes-1").
export function headingSlugs(texts: readonly string[]): string[] {
  const seen = new Map<string, number>()
  return texts.map((text) => {
    const slug = headingSlug(text)
    const count = seen.get(slug) ?? 0
    seen.set(slug, count + 1)
    return count === 0 ? slug : `${slug}-${count}`
  })
}

const decode = (text: string) => {
  try {
    return decodeURIComponent(text)
  } catch {
    return text
  }
}

/// `href` as written in the Markdown file at `fromPath` (root-relative).
export function markdownLinkTarget(href: string, fromPath: string): MarkdownLink {
  if (/^[a-z][a-z0-9+.-]*:/i.test(href) || href.startsWith("//")) return { kind: "outside" }
  const hash = href.indexOf("#")
  const address = (hash < 0 ? href : href.slice(0, hash)).replace(/\?.*$/, "")
  const slug = hash < 0 ? null : decode(href.slice(hash + 1))
  if (address === "") return slug ? { kind: "heading", slug } : { kind: "nowhere" }
  const start = address.startsWith("/") ? [] : pathDirName(fromPath).split("/").filter(Boolean)
  const parts = [...start]
  for (const part of decode(address).split("/")) {
    if (part === "" || part === ".") continue
    if (part !== "..") parts.push(part)
    else if (parts.pop() === undefined) return { kind: "nowhere" } // Above the project's folder.
  }
  return parts.length === 0 ? { kind: "nowhere" } : { kind: "file", path: parts.join("/") }
}
