import { useEffect, useRef } from "react"
import { getBridge } from "../core/bridge/bridge"
import { afterTypedKeys } from "../core/shell/typedKeys"

/// Runs the latest handler for each `menu:command` id; ids without a handler do nothing. In the shell a command
/// runs after the keys typed before it, so a burst ends where it was typed and the keys after go where it leads.
export function useMenuCommands(handlers: Record<string, () => void>): void {
  const latest = useRef(handlers)
  latest.current = handlers
  useEffect(() => {
    const bridge = getBridge()
    if (!bridge) return
    return bridge.onMenuCommand((id) => {
      void afterTypedKeys().then(() => {
        if (Object.hasOwn(latest.current, id)) latest.current[id]()
      })
    })
  }, [])
}
