// The "Add manuscript" entry of the rail and the home screen: a small menu of the add actions given.
import { useEffect, useRef, useState, type ReactNode } from "react"
import { FilePlus2, FolderOpen, Server } from "lucide-react"
import { pageBox, Popover } from "../../core/kit"
import { SshConnectDialog, type SshConnectRequest } from "./SshConnectDialog"

const PANEL_WIDTH = 236
const HOVER_CLOSE_MS = 140

type AddManuscriptMenuProps = {
  onNewManuscript?: () => void
  onOpenManuscript?: () => void
  onConnectSsh?: (request: SshConnectRequest) => Promise<unknown>
  trigger: (props: { open: boolean; toggle: () => void }) => ReactNode
  placement?: "right-start" | "bottom-center"
  hover?: boolean
}

export function AddManuscriptMenu({
  onNewManuscript,
  onOpenManuscript,
  onConnectSsh,
  trigger,
  placement = "right-start",
  hover,
}: AddManuscriptMenuProps) {
  const [point, setPoint] = useState<{ x: number; y: number } | null>(null)
  const [sshOpen, setSshOpen] = useState(false)
  const area = useRef<HTMLDivElement>(null)
  const closing = useRef<ReturnType<typeof setTimeout>>(undefined)
  useEffect(() => () => clearTimeout(closing.current), [])

  const open = () => {
    clearTimeout(closing.current)
    if (!area.current) return
    const box = pageBox(area.current.getBoundingClientRect())
    setPoint(
      placement === "bottom-center"
        ? { x: box.left + box.width / 2 - PANEL_WIDTH / 2, y: box.bottom + 8 }
        : { x: box.right + 8, y: box.top },
    )
  }
  const close = () => {
    clearTimeout(closing.current)
    setPoint(null)
  }
  const closeSoon = () => {
    clearTimeout(closing.current)
    closing.current = setTimeout(() => setPoint(null), HOVER_CLOSE_MS)
  }
  const choose = (action?: () => void) => () => {
    close()
    action?.()
  }

  return (
    <div
      ref={area}
      className="add-manuscript"
      onPointerEnter={hover ? open : undefined}
      onPointerLeave={hover ? closeSoon : undefined}
    >
      {trigger({ open: point !== null, toggle: () => (point && !hover ? close() : open()) })}
      {point && (
        <Popover
          onClose={close}
          closeOnEscape
          insideRef={area}
          point={point}
          width={PANEL_WIDTH}
          estHeight={200}
          padding="sm"
          role="menu"
          ariaLabel="Add manuscript"
        >
          <div className="add-manuscript__caption">Add manuscript</div>
          {onNewManuscript && (
            <AddEntry
              icon={<FilePlus2 size={16} aria-hidden />}
              title="New manuscript"
              caption="A fresh folder — pick Markdown or LaTeX to start"
              onClick={choose(onNewManuscript)}
            />
          )}
          {/* "this computer", not a brand of computer: the app runs on Linux and Windows. */}
          {onOpenManuscript && (
            <AddEntry
              icon={<FolderOpen size={16} aria-hidden />}
              title="Open manuscript"
              caption="An existing folder on this computer"
              onClick={choose(onOpenManuscript)}
            />
          )}
          {onConnectSsh && (
            <AddEntry
              icon={<Server size={16} aria-hidden />}
              title="Connect via SSH"
              caption="Edit files on a remote host"
              onClick={choose(() => setSshOpen(true))}
            />
          )}
        </Popover>
      )}
      {sshOpen && onConnectSsh && <SshConnectDialog onClose={() => setSshOpen(false)} onConnect={onConnectSsh} />}
    </div>
  )
}

function AddEntry({
  icon,
  title,
  caption,
  onClick,
}: {
  icon: ReactNode
  title: string
  caption: string
  onClick: () => void
}) {
  return (
    <button type="button" role="menuitem" className="add-manuscript__entry" onClick={onClick}>
      <span className="add-manuscript__icon">{icon}</span>
      <span className="add-manuscript__text">
        <span className="add-manuscript__title">{title}</span>
        <span className="add-manuscript__sub">{caption}</span>
      </span>
    </button>
  )
}
