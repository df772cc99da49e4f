// Loading a build's SyncTeX file from the shell, with the last three parsed files kept: a reload of an
// unchanged file (same mtimeMs) costs the host call but no decoding or parsing.
import { decodeBase64 } from "../../bridge/libraryBridge"
import { hostInvoke } from "../../bridge/hostTransport"
import { parseSynctex, type SynctexIndex } from "./parseSynctex"

export const SYNCTEX_CACHE_SIZE = 3

type SynctexFile = { gzBase64: string; mtimeMs: number }
type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>

/// Oldest first. A null index is a file that would not decode or parse, remembered so it is not tried again.
export const synctexIndexCache = new Map<string, { mtimeMs: number; index: SynctexIndex | null }>()

export async function gunzipToText(bytes: Uint8Array): Promise<string> {
  const stream = new Blob([bytes as BlobPart]).stream().pipeThrough(new DecompressionStream("gzip"))
  return new TextDecoder("utf-8").decode(await new Response(stream).arrayBuffer())
}

async function decode(gzBase64: string): Promise<SynctexIndex | null> {
  try {
    return parseSynctex(await gunzipToText(new Uint8Array(decodeBase64(gzBase64))))
  } catch {
    return null
  }
}

/// The parsed SyncTeX file of the last build of `mainTexPath`, or null when there is none or it is unreadable.
/// Shell errors ("project root is not open") reject.
export async function loadSynctexIndex(
  root: string,
  mainTexPath: string,
  invoke: Invoke = hostInvoke,
): Promise<SynctexIndex | null> {
  const file = (await invoke("project_read_synctex", { root, relPath: mainTexPath })) as SynctexFile | null
  if (!file) return null
  const key = `${root}\0${mainTexPath}`
  const cached = synctexIndexCache.get(key)
  if (cached && cached.mtimeMs === file.mtimeMs) {
    synctexIndexCache.delete(key)
    synctexIndexCache.set(key, cached)
    return cached.index
  }
  const index = await decode(file.gzBase64)
  if (synctexIndexCache.size >= SYNCTEX_CACHE_SIZE) {
    const oldest = synctexIndexCache.keys().next().value
    if (oldest !== undefined) synctexIndexCache.delete(oldest)
  }
  synctexIndexCache.set(key, { mtimeMs: file.mtimeMs, index })
  return index
}
