// The road from the renderer to the desktop host: commands by name, host events, the file-open dialog.
// Which host answers (the shell's injected transport or a substitute) is fixed once, when the bridge is created.

/// What the shell injects at document start (`window.__FENK_HOST__`) and what a substitute host provides.
export type HostTransport = {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): HostUnlisten | Promise<HostUnlisten>
  platform?: string
}

export type HostUnlisten = () => void

/// The host the bridge runs over: the desktop shell, or a substitute that replaces it in tests and embeddings.
export type HostSource = { kind: "shell" | "substitute"; host: HostTransport }

declare global {
  interface Window {
    __FENK_HOST__?: HostTransport
    __FENK_TEST_HOST__?: HostTransport
  }
}

let activeSource: HostSource | null = null

/// The substitute host wins when present; otherwise the shell's transport when the page runs inside the shell.
export function findHostSource(win: Window): HostSource | null {
  const substitute = win.__FENK_TEST_HOST__
  if (substitute && typeof substitute.invoke === "function") return { kind: "substitute", host: substitute }
  const shell = win.__FENK_HOST__
  if (shell && typeof shell.invoke === "function") return { kind: "shell", host: shell }
  return null
}

/** @internal Set by the bridge at creation; never looked up again afterwards. */
export function setHostSource(source: HostSource | null) {
  activeSource = source
}

export function currentHostSource(): HostSource | null {
  return activeSource
}

const NO_HOST = "not running inside the Fenk desktop app"

/// Invokes a host command; rejects with the host's error text unchanged.
export function hostInvoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  if (!activeSource) return Promise.reject(new Error(NO_HOST))
  try {
    return activeSource.host.invoke(command, args ?? {}) as Promise<T>
  } catch (error) {
    return Promise.reject(error)
  }
}

/// Subscribes to a host event; the returned function stops the handler at once, even before the
/// host has finished registering it.
export function hostListen<T = unknown>(event: string, handler: (payload: T) => void): HostUnlisten {
  const source = activeSource
  if (!source) return () => {}
  let stopped = false
  let unregister: HostUnlisten | null = null
  const registration = source.host.listen(event, (payload) => {
    if (!stopped) handler(payload as T)
  })
  if (typeof registration === "function") {
    unregister = registration
  } else {
    void Promise.resolve(registration).then(
      (done) => {
        if (stopped) done()
        else unregister = done
      },
      () => {},
    )
  }
  return () => {
    if (stopped) return
    stopped = true
    unregister?.()
  }
}

export type PickFilesOptions = {
  title?: string
  multiple?: boolean
  defaultPath?: string
  filters?: { name: string; extensions: string[] }[]
}

/// Opens the host's file-open dialog; [] when cancelled.
export async function pickFiles(options: PickFilesOptions = {}): Promise<string[]> {
  const sent = activeSource?.kind === "substitute" ? options : { ...options, directory: false }
  const picked = await hostInvoke("plugin:dialog|open", { options: sent })
  if (typeof picked === "string") return [picked]
  if (Array.isArray(picked)) return picked.filter((path): path is string => typeof path === "string")
  return []
}
