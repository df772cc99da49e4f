// What a live session keeps in its shared document: comments and shared versions.

export type CollabComment = {
  id: string
  path: string
  author: string
  color: string
  text: string
  /** ISO 8601 time. */
  createdAt: string
  resolved: boolean
  /** A Yjs relative position in the file's shared text, encoded and then Base64. */
  anchor: string
}

/** A comment as listed: its anchor resolved to a character index, null once the anchored text is gone. */
export type ListedCollabComment = CollabComment & { index: number | null }

/** A shared version: the full text of every shared file at one moment. */
export type CollabLabel = {
  id: string
  name: string
  author: string
  /** ISO 8601 time. */
  at: string
  files: Record<string, string>
}
