// Comments on the active file, anchored in its shared text so that they follow the words through everyone's edits.
import { useState } from "react"
import { Check, RotateCcw, Trash2 } from "lucide-react"
import { Button, IconButton, Tooltip } from "../../core/kit"
import type { CollabSession } from "./CollabSession"
import type { ListedCollabComment } from "./collabRecords"

type CollabCommentsProps = {
  session: CollabSession
  path: string | null
  author: string
  color: string
  getAnchor: () => number | null
  onJump: (index: number) => void
}

export function CollabComments({ session, path, author, color, getAnchor, onJump }: CollabCommentsProps) {
  const [text, setText] = useState("")
  const add = () => {
    if (path === null || !text.trim()) return
    const index = getAnchor()
    // No cursor in the file: the typed comment stays for when there is one.
    if (index === null) return
    session.addComment(path, index, text, author, color)
    setText("")
  }
  return (
    <section className="collab-panel__section">
      <h3 className="collab-panel__heading">{path === null ? "Comments" : `Comments — ${path}`}</h3>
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
              <Button size="sm" variant="secondary" disabled={!text.trim()} onClick={add}>
                Add
              </Button>
            </Tooltip>
          </div>
          <CommentList session={session} path={path} onJump={onJump} />
        </>
      )}
    </section>
  )
}

function CommentList({ session, path, onJump }: { session: CollabSession; path: string; onJump: (i: number) => void }) {
  const comments = session.listComments(path)
  if (comments.length === 0) return <p className="collab-panel__empty">No comments on this file yet.</p>
  return (
    <ul className="collab-panel__list">
      {comments.map((comment) => (
        <CommentRow key={comment.id} session={session} comment={comment} onJump={onJump} />
      ))}
    </ul>
  )
}

function CommentRow({
  session,
  comment,
  onJump,
}: {
  session: CollabSession
  comment: ListedCollabComment
  onJump: (i: number) => void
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
        {index === null ? (
          <span className="collab-comment__orphaned" title="The anchored text was deleted">
            orphaned
          </span>
        ) : (
          <Button size="sm" variant="ghost" onClick={() => onJump(index)}>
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
