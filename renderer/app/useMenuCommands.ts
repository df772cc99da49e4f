import { useEffect, useRef } from "react"
import { getBridge } from "../core/bridge/bridge"

/// Runs the latest handler for each `menu:command` id; ids without a handler do nothing.
export function useMenuCommands(handlers: Record<string, () => void>): void {
  const latest = useRef(handlers)
  latest.current = handlers
  useEffect(() => {
    const bridge = getBridge()
    if (!bridge) return
    return bridge.onMenuCommand((id) => {
      if (Object.hasOwn(latest.current, id)) latest.current[id]()
    })
  }, [])
}
