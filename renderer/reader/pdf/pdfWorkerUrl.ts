// The worker is a stored asset of its own; only its URL is bundled.
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url"

export const pdfWorkerUrl: string = workerUrl
