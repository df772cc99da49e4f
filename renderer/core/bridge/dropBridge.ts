// Turns the shell's native file drop into an ordinary DOM "drop" with File objects, so screens handle
// drops the same way inside and outside the desktop app. Only text formats are read; every other
// file is an empty File whose system path screens get through `pathForFile`.
import type { HostTransport } from "./hostTransport"

export type NativeDrop = { paths: string[]; position?: { x: number; y: number } }

const READ_EXTENSIONS = new Set(["bib", "ris", "txt"])

export function droppedFileName(path: string): string {
  const segment = path.split(/[/\\]/).pop() ?? ""
  return segment === "" ? path : segment
}

export function droppedFileExtension(name: string): string {
  const dot = name.lastIndexOf(".")
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase()
}

export function readsDroppedContent(name: string): boolean {
  return READ_EXTENSIONS.has(droppedFileExtension(name))
}

export type DroppedPaths = {
  record(file: File, path: string): void
  pathForFile(file: File): string
}

/// Paths by the very File object of a drop: a file from anywhere else, even one of the same name, has none.
export function createDroppedPaths(): DroppedPaths {
  const byFile = new WeakMap<File, string>() // Entries die with their File objects.
  return {
    record: (file, path) => void byFile.set(file, path),
    pathForFile: (file) => byFile.get(file) ?? "",
  }
}

function decodeDrop(payload: unknown): NativeDrop | null {
  if (typeof payload !== "object" || payload === null) return null
  const { paths, position } = payload as { paths?: unknown; position?: unknown }
  if (!Array.isArray(paths)) return null
  const drop: NativeDrop = { paths: paths.filter((p): p is string => typeof p === "string") }
  if (typeof position === "object" && position !== null) {
    const { x, y } = position as { x?: unknown; y?: unknown }
    if (typeof x === "number" && typeof y === "number") drop.position = { x, y }
  }
  return drop
}

async function buildFile(path: string, invoke: HostTransport["invoke"]): Promise<File> {
  const name = droppedFileName(path)
  let content: BlobPart[] = []
  if (readsDroppedContent(name)) {
    try {
      const bytes = await invoke("host_read_dropped_file", { path })
      // Compared by tag: a buffer made in another realm fails instanceof.
      if (Object.prototype.toString.call(bytes) === "[object ArrayBuffer]")
        content = [new Uint8Array(bytes as ArrayBuffer)]
      else if (ArrayBuffer.isView(bytes)) content = [bytes as BlobPart]
      else if (typeof bytes === "string") content = [bytes]
    } catch {
      // An unreadable file still reaches the page, empty.
    }
  }
  return new File(content, name)
}

function makeDataTransfer(files: File[]): DataTransfer {
  if (typeof DataTransfer === "function") {
    const transfer = new DataTransfer()
    for (const file of files) transfer.items.add(file)
    return transfer
  }
  // jsdom has no DataTransfer; screens read only `files` and `types` from it.
  const list = Object.assign([...files], { item: (index: number) => files[index] ?? null })
  return { files: list, types: files.length ? ["Files"] : [], dropEffect: "copy" } as unknown as DataTransfer
}

/// Dispatches one native drop on the page; resolves once the DOM event has been dispatched.
export async function dispatchNativeDrop(
  drop: NativeDrop,
  paths: DroppedPaths,
  invoke: HostTransport["invoke"],
  win: Window,
) {
  const ratio = win.devicePixelRatio || 1
  const files = await Promise.all(drop.paths.map((path) => buildFile(path, invoke)))
  drop.paths.forEach((path, index) => paths.record(files[index], path))
  const transfer = makeDataTransfer(files)
  const document = win.document
  const target = drop.position
    ? (document.elementFromPoint?.(drop.position.x / ratio, drop.position.y / ratio) ?? document.body)
    : document.body
  const x = (drop.position?.x ?? 0) / ratio
  const y = (drop.position?.y ?? 0) / ratio
  let event: Event
  if (typeof DragEvent === "function" && typeof DataTransfer === "function") {
    event = new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer, clientX: x, clientY: y })
  } else {
    event = new Event("drop", { bubbles: true, cancelable: true })
    Object.defineProperty(event, "dataTransfer", { value: transfer })
  }
  target.dispatchEvent(event)
}

export function installDropBridge(host: HostTransport, paths: DroppedPaths, win: Window) {
  void host.listen("fenk:drop", (payload) => {
    const drop = decodeDrop(payload)
    if (drop) void dispatchNativeDrop(drop, paths, host.invoke.bind(host), win)
  })
}
