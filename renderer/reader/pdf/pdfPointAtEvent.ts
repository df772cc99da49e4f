// Where a pointer event falls in PDF points on the page under it, y growing downwards from the page's top:
// the frame SyncTeX reverse search takes.
export type PdfPoint = { page: number; xPt: number; yPt: number }

export function pdfPointAtEvent(
  event: { target: EventTarget | null; clientX: number; clientY: number },
  scale: number,
): PdfPoint | null {
  if (!(event.target instanceof Element)) return null
  const holder = event.target.closest<HTMLElement>("[data-pdf-page]")
  const page = Number(holder?.dataset.pdfPage)
  if (!holder || !(page > 0)) return null
  const box = holder.getBoundingClientRect()
  return { page, xPt: (event.clientX - box.left) / scale, yPt: (event.clientY - box.top) / scale }
}
