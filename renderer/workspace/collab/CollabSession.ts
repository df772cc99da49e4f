// The shared state of a live session, one Yjs document: the files' texts, the room's project key, comments
// anchored in the texts and shared versions. Peers write into the same document, so everything read back
// from it is checked before use.
import { fromBase64, toBase64 } from "lib0/buffer"
import * as Y from "yjs"
import { COLLAB_PALETTE, isSafeColor, newCollabId } from "./collabIds"
import type { CollabComment, CollabLabel, ListedCollabComment } from "./collabRecords"

export const SHARED_VERSIONS_MAX = 30
export const EXTERNAL_ORIGIN = "wq-external"
export const RESTORE_ORIGIN = "wq-restore"
/** The colour the panel gives a comment when the user has no participant colour yet. */
export const ACCENT_COLOR = "var(--accent)"

export class CollabSession {
  readonly doc: Y.Doc
  readonly files: Y.Map<unknown>
  readonly meta: Y.Map<unknown>
  readonly commentsMap: Y.Map<unknown>
  readonly labelsArray: Y.Array<unknown>

  constructor(doc: Y.Doc = new Y.Doc()) {
    this.doc = doc
    this.files = doc.getMap("files")
    this.meta = doc.getMap("meta")
    this.commentsMap = doc.getMap("comments")
    this.labelsArray = doc.getArray("labels")
  }

  projectKey(): string | null {
    const key = this.meta.get("projectKey")
    return typeof key === "string" ? key : null
  }

  /// Stores the key when the room has none; answers the room's key, so a different answer means another project.
  claimProject(key: string): string {
    const stored = this.projectKey()
    if (stored !== null) return stored
    this.meta.set("projectKey", key)
    return key
  }

  getText(path: string): Y.Text | undefined {
    const text = this.files.get(path)
    return text instanceof Y.Text ? text : undefined
  }

  openFile(path: string, initial: string): Y.Text {
    const existing = this.getText(path)
    if (existing) return existing
    const text = new Y.Text()
    this.doc.transact(() => {
      this.files.set(path, text)
      if (initial) text.insert(0, initial)
    })
    return text
  }

  /// Brings a change made outside the session (on disk) into the shared text; answers whether it changed.
  injectExternal(path: string, content: string): boolean {
    const text = this.openFile(path, "")
    if (text.toString() === content) return false
    this.doc.transact(() => replaceText(text, content), EXTERNAL_ORIGIN)
    return true
  }

  snapshotFiles(): Record<string, string> {
    const snapshot: Record<string, string> = {}
    this.files.forEach((text, path) => {
      if (text instanceof Y.Text) snapshot[path] = text.toString()
    })
    return snapshot
  }

  addLabel(name: string, author: string): CollabLabel {
    const at = new Date().toISOString()
    const label: CollabLabel = {
      id: newCollabId("label"),
      name: name.trim() || `Version ${at.slice(0, 16).replace("T", " ")}`,
      author,
      at,
      files: this.snapshotFiles(),
    }
    this.doc.transact(() => {
      this.labelsArray.push([label])
      const excess = this.labelsArray.length - SHARED_VERSIONS_MAX
      if (excess > 0) this.labelsArray.delete(0, excess)
    })
    return label
  }

  listLabels(): CollabLabel[] {
    return this.labelsArray.toArray().flatMap((value) => {
      const label = toLabel(value)
      return label ? [label] : []
    })
  }

  /// Saves the current draft as a version first, so a restore can itself be undone.
  restoreLabel(id: string, author = "Anonymous"): boolean {
    const label = this.listLabels().find((l) => l.id === id)
    if (!label) return false
    this.addLabel(`Before restore — ${label.name}`, author)
    this.doc.transact(() => {
      for (const [path, content] of Object.entries(label.files)) {
        const text = this.openFile(path, "")
        if (text.toString() !== content) replaceText(text, content)
      }
    }, RESTORE_ORIGIN)
    return true
  }

  addComment(path: string, index: number, text: string, author: string, color: string): CollabComment | null {
    const shared = this.getText(path)
    const body = text.trim()
    if (!shared || !body) return null
    const at = Math.max(0, Math.min(index, shared.length))
    const comment: CollabComment = {
      id: newCollabId("comment"),
      path,
      author,
      color,
      text: body,
      createdAt: new Date().toISOString(),
      resolved: false,
      anchor: toBase64(Y.encodeRelativePosition(Y.createRelativePositionFromTypeIndex(shared, at))),
    }
    this.commentsMap.set(comment.id, comment)
    return comment
  }

  listComments(path?: string): ListedCollabComment[] {
    const listed: ListedCollabComment[] = []
    this.commentsMap.forEach((value, id) => {
      const comment = toComment(value, id)
      if (comment && (path === undefined || comment.path === path))
        listed.push({ ...comment, index: this.resolveAnchor(comment) })
    })
    return listed.sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0))
  }

  setResolved(id: string, resolved: boolean): void {
    const comment = toComment(this.commentsMap.get(id), id)
    if (comment) this.commentsMap.set(id, { ...comment, resolved })
  }

  removeComment(id: string): void {
    this.commentsMap.delete(id)
  }

  /// The anchor's character index, or null when it cannot be decoded or the character it follows was deleted.
  private resolveAnchor(comment: CollabComment): number | null {
    const text = this.getText(comment.path)
    if (!text) return null
    try {
      const relative = Y.decodeRelativePosition(fromBase64(comment.anchor))
      // Yjs resolves a position on a deleted character to where it was; for a comment that text is gone.
      if (relative.item && Y.isDeleted(Y.createDeleteSetFromStructStore(this.doc.store), relative.item)) return null
      const absolute = Y.createAbsolutePositionFromRelativePosition(relative, this.doc)
      return absolute && absolute.type === text ? absolute.index : null
    } catch {
      return null
    }
  }
}

/// Replaces the text by the content, touching only the span between their common prefix and suffix, so that
/// comments and cursors in the unchanged parts stay where they are.
export function replaceText(text: Y.Text, content: string) {
  const current = text.toString()
  let start = 0
  const shorter = Math.min(current.length, content.length)
  while (start < shorter && current.charCodeAt(start) === content.charCodeAt(start)) start++
  let end = 0
  while (
    end < shorter - start &&
    current.charCodeAt(current.length - 1 - end) === content.charCodeAt(content.length - 1 - end)
  )
    end++
  if (current.length - start - end > 0) text.delete(start, current.length - start - end)
  if (content.length - start - end > 0) text.insert(start, content.slice(start, content.length - end))
}

const isString = (value: unknown): value is string => typeof value === "string"

function toComment(value: unknown, id: string): CollabComment | null {
  if (typeof value !== "object" || value === null) return null
  const v = value as Record<string, unknown>
  if (![v.path, v.author, v.text, v.createdAt, v.anchor].every(isString)) return null
  const color = v.color === ACCENT_COLOR || isSafeColor(v.color) ? v.color : COLLAB_PALETTE[0]
  return {
    id,
    path: v.path as string,
    author: v.author as string,
    color,
    text: v.text as string,
    createdAt: v.createdAt as string,
    resolved: v.resolved === true,
    anchor: v.anchor as string,
  }
}

function toLabel(value: unknown): CollabLabel | null {
  if (typeof value !== "object" || value === null) return null
  const v = value as Record<string, unknown>
  if (![v.id, v.name, v.author, v.at].every(isString)) return null
  if (typeof v.files !== "object" || v.files === null) return null
  const files: Record<string, string> = {}
  for (const [path, content] of Object.entries(v.files)) if (isString(content)) files[path] = content
  return { id: v.id as string, name: v.name as string, author: v.author as string, at: v.at as string, files }
}
