// Where a pointer event falls in PDF points on the page under it, y growing downwards from the page's top:
// the frame SyncTeX reverse search takes.
import { pageBox, pagePoint } from "../../core/kit/pageSpace"

export type PdfPoint = { page: number; xPt: number; yPt: number }

export function pdfPointAtEvent(
  event: { target: EventTarget | null; clientX: number; clientY: number },
  scale: number,
): PdfPoint | null {
  if (!(event.target instanceof Element)) return null
  const holder = event.target.closest<HTMLElement>("[data-pdf-page]")
  const page = Number(holder?.dataset.pdfPage)
  if (!holder || !(page > 0)) return null
  // The pointer and the page's box in one space: under the interface zoom they come in different ones.
  const box = pageBox(holder.getBoundingClientRect())
  const point = pagePoint(event)
  return { page, xPt: (point.x - box.left) / scale, yPt: (point.y - box.top) / scale }
}
