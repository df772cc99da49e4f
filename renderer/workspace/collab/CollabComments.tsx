// Comments on the files the editor shows (the active file, or every file of the continuous manuscript), anchored in
// their shared texts so that they follow the words through everyone's edits.
import { useState } from "react"
import { Check, RotateCcw, Trash2 } from "lucide-react"
import { pathBaseName } from "../../assistant/manuscriptPaths"
import { Button, IconButton, Tooltip } from "../../core/kit"
import { useAfterTypedKeys } from "../../core/shell/typedKeys"
import type { CollabSession } from "./CollabSession"
import type { ListedCollabComment } from "./collabRecords"

/// Where a comment goes: the file the cursor is in and the cursor's character index in that file's text.
export type CommentAnchor = { path: string; index: number }

type CollabCommentsProps = {
  session: CollabSession
  path: string | null
  /** The files whose comments are listed: the active one, or all the continuous manuscript shows. */
  shownPaths: readonly string[]
  author: string
  color: string
  getAnchor: () => CommentAnchor | null
  onJump: (path: string, index: number) => void
}

export function CollabComments({ session, path, shownPaths, author, color, getAnchor, onJump }: CollabCommentsProps) {
  const [text, setText] = useState("")
  const add = () => {
    if (path === null || !text.trim()) return
    const anchor = getAnchor()
    // No cursor in a file on show: the typed comment stays for when there is one.
    if (anchor === null) return
    // Before the room has synced the file has no shared text to anchor in: the comment stays typed until it has.
    if (session.addComment(anchor.path, anchor.index, text, author, color)) setText("")
  }
  const addAfterKeys = useAfterTypedKeys(add)
  return (
    <section className="collab-panel__section">
      {/* The continuous view shows several files: each comment then names its own. */}
      <h3 className="collab-panel__heading">
        {path === null || shownPaths.length > 1 ? "Comments" : `Comments — ${path}`}
      </h3>
      {path === null ? (
        <p className="collab-panel__empty">Open a file to comment on it.</p>
      ) : (
        <>
          <div className="collab-panel__row">
            <input
              className="collab-panel__input"
              aria-label="Comment"
              value={text}
              placeholder="Comment at the cursor…"
              onChange={(event) => setText(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") add()
              }}
            />
            <Tooltip label="Anchor a comment at the editor cursor — it follows the text through everyone's edits">
              <Button size="sm" variant="secondary" disabled={!text.trim()} {...addAfterKeys}>
                Add
              </Button>
            </Tooltip>
          </div>
          <CommentList session={session} paths={shownPaths} onJump={onJump} />
        </>
      )}
    </section>
  )
}

type Jump = (path: string, index: number) => void

function CommentList({ session, paths, onJump }: { session: CollabSession; paths: readonly string[]; onJump: Jump }) {
  const shown = new Set(paths)
  const comments = session.listComments().filter((comment) => shown.has(comment.path))
  const several = shown.size > 1
  if (comments.length === 0)
    return (
      <p className="collab-panel__empty">
        {several ? "No comments on this manuscript yet." : "No comments on this file yet."}
      </p>
    )
  return (
    <ul className="collab-panel__list">
      {comments.map((comment) => (
        <CommentRow key={comment.id} session={session} comment={comment} named={several} onJump={onJump} />
      ))}
    </ul>
  )
}

function CommentRow({
  session,
  comment,
  named,
  onJump,
}: {
  session: CollabSession
  comment: ListedCollabComment
  /** Shows the comment's file: the list holds several. */
  named: boolean
  onJump: Jump
}) {
  const { id, index, resolved } = comment
  return (
    <li
      className={"collab-comment" + (resolved ? " collab-comment--resolved" : "")}
      aria-label={`Comment by ${comment.author}`}
    >
      <div className="collab-comment__head">
        <span className="collab-panel__dot" style={{ background: comment.color }} aria-hidden />
        <span className="collab-comment__author">{comment.author}</span>
        {named && (
          <span className="collab-comment__file" title={comment.path}>
            {pathBaseName(comment.path)}
          </span>
        )}
        {index === null ? (
          <span className="collab-comment__orphaned" title="The anchored text was deleted">
            orphaned
          </span>
        ) : (
          <Button size="sm" variant="ghost" onClick={() => onJump(comment.path, index)}>
            Jump
          </Button>
        )}
        <IconButton
          icon={resolved ? RotateCcw : Check}
          size="sm"
          label={resolved ? "Reopen" : "Resolve"}
          onClick={() => session.setResolved(id, !resolved)}
        />
        <IconButton icon={Trash2} size="sm" label="Delete comment" onClick={() => session.removeComment(id)} />
      </div>
      <p className="collab-comment__text">{comment.text}</p>
    </li>
  )
}
