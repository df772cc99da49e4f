import { useEffect, useRef } from "react"
import { CompileScheduler, type SchedulerHost } from "./compileScheduler"

/// The window's one scheduler of builds; `host` is read once, so it must reach the latest inputs itself.
export function useBackgroundCompile(host: () => SchedulerHost): CompileScheduler {
  const scheduler = useRef<CompileScheduler | null>(null)
  if (!scheduler.current) scheduler.current = new CompileScheduler(host())
  useEffect(() => {
    const current = scheduler.current!
    return () => current.dispose()
  }, [])
  return scheduler.current
}
