// Links in answers that point at files of the open manuscript folder become in-app links. A model may write a
// relative path, our own fenk://workspace-file/ link, or the file's address on a loopback preview server.

export type WorkspaceLinkTarget = { kind: "workspace-file"; relPath: string }

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/
const LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "[::1]"])

function decoded(text: string): string {
  try {
    return decodeURIComponent(text)
  } catch {
    return text
  }
}

/// A safe path relative to the workspace, or undefined.
export function normalizeWorkspaceRelPath(text: string): string | undefined {
  let path = decoded(text).trim()
  const end = path.search(/[?#]/)
  if (end >= 0) path = path.slice(0, end)
  if (path === "" || path.includes("\0") || SCHEME.test(path)) return undefined
  path = path.replace(/\\/g, "/").replace(/^\.\/+/, "")
  if (path.startsWith("/") || path.startsWith("../") || path === "..") return undefined
  const pieces = path.split("/").filter((piece) => piece !== "")
  if (pieces.length === 0 || pieces.some((piece) => piece === "." || piece === "..")) return undefined
  return pieces.join("/")
}

export function workspaceFileLink(relPath: string): string {
  const path = normalizeWorkspaceRelPath(relPath)
  if (path === undefined) throw new Error("invalid workspace file path")
  return "fenk://workspace-file/" + path.split("/").map(encodeURIComponent).join("/")
}

function parsed(link: string): URL | undefined {
  try {
    return new URL(link)
  } catch {
    return undefined
  }
}

export function resolveWorkspaceLink(
  link: string,
  { workspaceRoot, appOrigin }: { workspaceRoot: string; appOrigin?: string },
): WorkspaceLinkTarget | undefined {
  const target = (relPath: string | undefined) =>
    relPath === undefined ? undefined : ({ kind: "workspace-file", relPath } as const)
  const trimmed = link.trim()
  if (!SCHEME.test(trimmed) && !trimmed.startsWith("/")) return target(normalizeWorkspaceRelPath(trimmed))

  let path: string
  if (SCHEME.test(trimmed)) {
    const url = parsed(trimmed)
    if (!url) return undefined
    if (url.protocol === "fenk:" && url.host === "workspace-file") {
      const query = url.searchParams.get("path")
      return target(normalizeWorkspaceRelPath(query ?? url.pathname.replace(/^\/+/, "")))
    }
    const local = LOOPBACK_HOSTS.has(url.hostname) || (appOrigin !== undefined && url.origin === appOrigin)
    if (!local) return undefined
    path = decoded(url.pathname)
  } else {
    path = decoded(trimmed)
  }
  path = path.replace(/\\/g, "/").replace(/^\/@fs\//, "/")
  const root = workspaceRoot.replace(/\\/g, "/").replace(/\/+$/, "") + "/"
  if (root === "/" || !path.startsWith(root)) return undefined
  return target(normalizeWorkspaceRelPath(path.slice(root.length)))
}

export type LinkAction = { title: string; onClick: () => void }
export type LinkResolver = (target: string, text: string) => LinkAction | undefined

/// The link resolver of a panel that has a workspace and can open its files; the app's origin defaults to the
/// page's own.
export function workspaceLinkResolver(
  { workspaceRoot, appOrigin = globalThis.location?.origin }: { workspaceRoot: string; appOrigin?: string },
  openFile: (relPath: string) => void,
): LinkResolver {
  return (link) => {
    const resolved = resolveWorkspaceLink(link, { workspaceRoot, appOrigin })
    if (!resolved) return undefined
    return { title: `Open ${resolved.relPath}`, onClick: () => openFile(resolved.relPath) }
  }
}
