// The reference PDF store's commands, as screens call them.
import type { HostTransport } from "./hostTransport"

export type StoredPdf = { path: string }

export type TranslatedPdf = {
  totalPages: number
  completedPages: number
  completedPageNumbers: number[]
  targetLang: string
  pdf: ArrayBuffer
}

/// A file chosen to import: a reference list comes with the bytes the shell read (or why it could not), a PDF
/// with its path only, as the shell stores it from there.
export type PickedImport = { path: string; name: string; content?: ArrayBuffer; error?: string }

export type LibraryBridge = {
  attachPdf(paperId: string): Promise<StoredPdf | null>
  pickPdfs(): Promise<string[]>
  pickImportFiles(): Promise<PickedImport[]>
  storePdf(paperId: string, sourcePath: string): Promise<StoredPdf>
  readPdf(path: string): Promise<ArrayBuffer>
  translatePdf(path: string, targetLang: string, pages?: number[]): Promise<TranslatedPdf>
  saveTextFile(defaultName: string, content: string): Promise<string | null>
  clearStore(): Promise<unknown>
  removePdfs(paperId: string): Promise<unknown>
  pathForFile(file: File): string
}

/// Standard Base64 to a buffer of exactly the decoded length.
export function decodeBase64(text: string): ArrayBuffer {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes.buffer
}

/// Standard Base64 of a buffer, built a slice at a time: one call per byte would pass millions of arguments.
export function encodeBase64(buffer: ArrayBuffer): string {
  const bytes = new Uint8Array(buffer)
  let binary = ""
  for (let start = 0; start < bytes.length; start += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(start, start + 0x8000))
  return btoa(binary)
}

export function createLibraryBridge(
  invoke: HostTransport["invoke"],
  pathForFile: (file: File) => string,
): LibraryBridge {
  return {
    attachPdf: (paperId) => invoke("library_attach_pdf", { paperId }) as Promise<StoredPdf | null>,
    pickPdfs: () => invoke("library_pick_pdfs", {}) as Promise<string[]>,
    async pickImportFiles() {
      type Reply = { path: string; name: string; contentBase64?: string; error?: string }
      const picked = ((await invoke("library_pick_import_files", {})) ?? []) as Reply[]
      return picked.map(({ path, name, contentBase64, error }) => ({
        path,
        name,
        ...(contentBase64 !== undefined && { content: decodeBase64(contentBase64) }),
        ...(error !== undefined && { error }),
      }))
    },
    storePdf: (paperId, sourcePath) => invoke("library_store_pdf", { paperId, sourcePath }) as Promise<StoredPdf>,
    readPdf: (path) => invoke("library_read_pdf", { path }) as Promise<ArrayBuffer>,
    async translatePdf(path, targetLang, pages) {
      const args: Record<string, unknown> = { path, targetLang }
      if (pages !== undefined) args.pages = pages
      const reply = (await invoke("library_translate_pdf", args)) as {
        totalPages: number
        completedPages: number
        completedPageNumbers: number[]
        targetLang: string
        pdfBase64: string
      }
      return {
        totalPages: reply.totalPages,
        completedPages: reply.completedPages,
        completedPageNumbers: reply.completedPageNumbers,
        targetLang: reply.targetLang,
        pdf: decodeBase64(reply.pdfBase64),
      }
    },
    saveTextFile: (defaultName, content) =>
      invoke("library_save_text_file", { defaultName, content }) as Promise<string | null>,
    clearStore: () => invoke("library_clear_store", {}),
    removePdfs: (paperId) => invoke("library_remove_pdfs", { paperId }),
    pathForFile,
  }
}
