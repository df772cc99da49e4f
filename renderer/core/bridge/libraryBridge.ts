// The reference PDF store's commands, as screens call them.
import type { HostTransport } from "./hostTransport"
import { noteStoredPdfWritten } from "./storedPdfWrites"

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
/// A file from the native picker: a reference list comes with its bytes as the Base64 the shell read them into.
export type PickedImport = { path: string; name: string; contentBase64?: string; error?: string }

/// A reference list the shell read, carried as its Base64: the import hands that on as it is, where decoding and
/// encoding a journal's whole bibliography again would hold the page for a fifth of a second.
export class EncodedFile extends File {
  readonly base64: string
  constructor(base64: string, name: string) {
    super([], name)
    this.base64 = base64
  }
}

export type LibraryBridge = {
  attachPdf(paperId: string): Promise<StoredPdf | null>
  /** PDFs to import, or with "review" the one submission a review reads (kept out of the library). */
  pickPdfs(purpose?: "import" | "review"): Promise<string[]>
  pickImportFiles(): Promise<PickedImport[]>
  storePdf(paperId: string, sourcePath: string): Promise<StoredPdf>
  readPdf(path: string): Promise<ArrayBuffer>
  translatePdf(path: string, targetLang: string, pages?: number[]): Promise<TranslatedPdf>
  saveTextFile(defaultName: string, content: string): Promise<string | null>
  clearStore(): Promise<unknown>
  removePdfs(paperId: string): Promise<unknown>
  pathForFile(file: File): string
  /// A dropped file's bytes, or the shell's reason it cannot read what was dropped there (a folder, a link).
  readDroppedFile(path: string): Promise<unknown>
}

/// Standard Base64 to a buffer of exactly the decoded length.
export function decodeBase64(text: string): ArrayBuffer {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes.buffer
}

/// Standard Base64 of a buffer, built a slice at a time: one call per byte would pass millions of arguments.
/// The bytes of a Base64 text as a Blob, decoded a piece at a time with the page free between pieces: a journal's
/// whole bibliography never holds it long.
export async function decodeBase64InSteps(text: string): Promise<Blob> {
  const step = 4 * 0x10000 // A multiple of 4: each piece decodes on its own.
  const pieces: Uint8Array<ArrayBuffer>[] = []
  for (let start = 0; start < text.length; start += step) {
    pieces.push(new Uint8Array(decodeBase64(text.slice(start, start + step))))
    if (start + step < text.length) await new Promise((resolve) => setTimeout(resolve, 0))
  }
  return new Blob(pieces)
}

export function createLibraryBridge(
  invoke: HostTransport["invoke"],
  pathForFile: (file: File) => string,
): LibraryBridge {
  return {
    async attachPdf(paperId) {
      const stored = (await invoke("library_attach_pdf", { paperId })) as StoredPdf | null
      if (stored) noteStoredPdfWritten(stored.path)
      return stored
    },
    pickPdfs: (purpose) => invoke("library_pick_pdfs", purpose ? { purpose } : {}) as Promise<string[]>,
    async pickImportFiles() {
      type Reply = { path: string; name: string; contentBase64?: string; error?: string }
      const picked = ((await invoke("library_pick_import_files", {})) ?? []) as Reply[]
      return picked.map(({ path, name, contentBase64, error }) => ({
        path,
        name,
        ...(contentBase64 !== undefined && { contentBase64 }),
        ...(error !== undefined && { error }),
      }))
    },
    async storePdf(paperId, sourcePath) {
      const stored = (await invoke("library_store_pdf", { paperId, sourcePath })) as StoredPdf
      noteStoredPdfWritten(stored.path)
      return stored
    },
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
    readDroppedFile: (path) => invoke("host_read_dropped_file", { path }),
  }
}
