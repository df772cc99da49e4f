// The panel while a session runs: its status and invite, what needs the user's attention, who is present,
// then the shared versions and the comments of the files on show.
import { Loader2 } from "lucide-react"
import { Button, Tooltip } from "../../core/kit"
import { useCopyFeedback } from "../../core/shell/useCopyFeedback"
import { CollabComments, type CommentAnchor } from "./CollabComments"
import { BEFORE_JOINING, type JoinKeeping } from "./keepBeforeJoining"
import { ACCENT_COLOR } from "./CollabSession"
import { collabStatusColors, collabStatusLabels, collabUserName, failedWritesText, findMe } from "./collabStatus"
import { CollabVersions } from "./CollabVersions"
import type { CollabState } from "./types"

export type SessionViewProps = {
  collab: CollabState
  /** What became of unsaved typing the room's text replaced when the session began. */
  keptBeforeJoining?: JoinKeeping | null
  /** Root-relative path of the file in the active editor. */
  activePath: string | null
  /** The files the editor shows, whose comments are listed: the active one, or the continuous manuscript's. */
  shownPaths: readonly string[]
  userName: string
  /** The file the editor's cursor is in and its character index there, or null without one. */
  getAnchor: () => CommentAnchor | null
  /** Shows the file at the line that holds the character index. */
  onJump: (path: string, index: number) => void
}

export function CollabSessionView({
  collab,
  keptBeforeJoining,
  activePath,
  shownPaths,
  userName,
  getAnchor,
  onJump,
}: SessionViewProps) {
  const me = findMe(collab.participants, userName)
  const author = collabUserName(userName)
  const { session } = collab
  return (
    <>
      <StatusRow collab={collab} />
      <Notices collab={collab} />
      {keptBeforeJoining && <KeptBeforeJoining keeping={keptBeforeJoining} />}
      <section className="collab-panel__section">
        <h3 className="collab-panel__heading">{`In this session (${collab.participants.length})`}</h3>
        <ul className="collab-panel__chips">
          {collab.participants.map((participant) => (
            <li key={participant.clientId} className="collab-panel__chip">
              <span className="collab-panel__dot" style={{ background: participant.color }} aria-hidden />
              {participant.name}
              {participant.clientId === me?.clientId && <span className="collab-panel__you">(you)</span>}
            </li>
          ))}
        </ul>
      </section>
      {session && <CollabVersions session={session} author={author} ready={collab.ready} />}
      {session && (
        <CollabComments
          session={session}
          path={activePath}
          shownPaths={shownPaths}
          author={author}
          color={me?.color ?? ACCENT_COLOR}
          getAnchor={getAnchor}
          onJump={onJump}
        />
      )}
    </>
  )
}

function StatusRow({ collab }: { collab: CollabState }) {
  const { copied, copy } = useCopyFeedback()
  const label = collabStatusLabels[collab.status]
  return (
    <div className="collab-panel__status">
      <span className="collab-panel__dot" style={{ background: collabStatusColors[collab.status] }} aria-hidden />
      <span className="collab-panel__status-label" title={label}>
        {label}
      </span>
      <Tooltip label="Copy the invite — others join with it (it includes the room secret)">
        <Button size="sm" variant="secondary" onClick={() => copy("invite", collab.invite || collab.roomId || "")}>
          {copied === "invite" ? "Invite copied" : "Copy invite"}
        </Button>
      </Tooltip>
      <Button size="sm" variant="secondary" onClick={collab.leave}>
        Leave
      </Button>
    </div>
  )
}

function Notices({ collab }: { collab: CollabState }) {
  const { status, ready, failedPaths } = collab
  return (
    <>
      {status === "mismatch" && (
        <p className="collab-panel__notice collab-panel__notice--error" role="alert">
          This room is already serving a different project. Leave and start a fresh session for this manuscript, or join
          a room created for it.
        </p>
      )}
      {status === "error" && (
        <p className="collab-panel__notice collab-panel__notice--error" role="alert">
          Couldn’t reach the sync server. Check the server URL (Leave → it’s on the start screen) and your connection,
          then try again.
        </p>
      )}
      {status === "connecting" && !ready && (
        <p className="collab-panel__notice" role="status">
          <Loader2 size={12} className="collab-panel__spin" aria-hidden />
          Syncing with the room
        </p>
      )}
      {failedPaths.length > 0 && (
        <p className="collab-panel__notice collab-panel__notice--warning" role="alert">
          {failedWritesText(failedPaths)}
        </p>
      )}
    </>
  )
}

function KeptBeforeJoining({ keeping }: { keeping: JoinKeeping }) {
  const files = keeping.paths.join(", ")
  return (
    <>
      {keeping.paths.length > 0 &&
        (keeping.kind === "kept" ? (
          <p className="collab-panel__notice" role="status">
            Your unsaved edits to {files} were saved in the version “{BEFORE_JOINING}” before the room’s text replaced
            them — find it in History.
          </p>
        ) : (
          <p className="collab-panel__notice collab-panel__notice--warning" role="alert">
            Couldn’t keep your unsaved edits to {files} before joining: {keeping.error}. They stay unsaved in this
            window and are not shared.
          </p>
        ))}
      {keeping.conflicts.length > 0 && (
        <p className="collab-panel__notice collab-panel__notice--warning" role="alert">
          {keeping.conflicts.join(", ")} changed on disk while you had unsaved edits, so your edits were not saved over
          it: resolve the conflict first (Load disk version or Keep my edits). They stay unsaved in this window and are
          not shared.
        </p>
      )}
    </>
  )
}
