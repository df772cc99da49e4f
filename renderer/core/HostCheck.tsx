import { useEffect, useState } from "react"

// First page of the shell: proves the command bridge and events work before the real app shell exists.
type HostTransport = {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): () => void
}

declare global {
  interface Window {
    __FENK_HOST__?: HostTransport
  }
}

export function HostCheck() {
  const [version, setVersion] = useState<string>("…")
  const [lastEvent, setLastEvent] = useState<string>("none yet")
  useEffect(() => {
    const host = window.__FENK_HOST__
    if (!host) {
      setVersion("not running inside Fenk")
      return
    }
    host.invoke("plugin:app|version").then(
      (v) => setVersion(String(v)),
      (e) => setVersion(`error: ${String(e)}`),
    )
    return host.listen("menu:command", (payload) => setLastEvent(String(payload)))
  }, [])
  return (
    <main style={{ fontFamily: "system-ui, sans-serif", color: "#f2f2f7", padding: 32 }}>
      <h1 style={{ fontWeight: 600 }}>Fenk</h1>
      <p data-testid="host-version">Running inside Fenk {version}</p>
      <p data-testid="last-menu-command">Last menu command: {lastEvent}</p>
    </main>
  )
}
