import type { ReactNode } from "react"

/// Keeps a tab's content mounted while hidden, so its scroll position and selection survive a switch.
export function KeepAlive({ visible, children }: { visible: boolean; children: ReactNode }) {
  return (
    <div className="keep-alive" hidden={!visible}>
      {children}
    </div>
  )
}
