// Reverse search (a point on a PDF page → a source file and line) and forward search (a source line → a place
// in the PDF) over a parsed SyncTeX index. Nothing throws: every miss answers unmapped.
import type { SynctexPdfPosition, SynctexSourcePosition, SynctexUnmapped } from "../projectTypes"
import { synctexInputToRelPath, synctexToBigPoints, type SynctexIndex, type SynctexRecord } from "./parseSynctex"

export const SYNCTEX_UNMAPPED: SynctexUnmapped = Object.freeze({ unmapped: true as const })

export type SynctexLeafClass = "leaf" | "box"

type Geometry = Pick<SynctexIndex, "unit" | "magnification" | "xOffset" | "yOffset">

/// The record of one class nearest to (x, y) in big points; vertical distance weighs a thousand times more,
/// so it decides and the horizontal one only separates records at the same height. Ties keep file order.
/// With `within`, only the records it accepts (by their index in the list) count.
export function nearestSynctexRecord(
  records: readonly SynctexRecord[],
  inputs: ReadonlyMap<number, string>,
  index: Geometry,
  x: number,
  y: number,
  leafClass: SynctexLeafClass,
  within?: (recordIndex: number) => boolean,
): SynctexRecord | null {
  const wantLeaf = leafClass === "leaf"
  let best: SynctexRecord | null = null
  let bestScore = Infinity
  for (const [position, record] of records.entries()) {
    if (record.leaf !== wantLeaf || record.empty || !inputs.has(record.tag) || (within && !within(position))) continue
    const h = synctexToBigPoints(record.h, index.unit, index.magnification, index.xOffset)
    const v = synctexToBigPoints(record.v, index.unit, index.magnification, index.yOffset)
    const score = Math.abs(v - y) * 1000 + Math.abs(h - x)
    if (score < bestScore) {
      best = record
      bestScore = score
    }
  }
  return best
}

/// The innermost box whose extent holds (x, y): a line of a column rather than the other column's line whose
/// records lie nearer, as SyncTeX's own tool first finds the box under the point. Null when no box holds it.
function deepestSynctexBoxAt(records: readonly SynctexRecord[], index: Geometry, x: number, y: number): number | null {
  const depths: number[] = []
  let found: number | null = null
  for (const [position, record] of records.entries()) {
    depths.push(record.parent < 0 ? 0 : depths[record.parent] + 1)
    if (record.leaf) continue
    const left = synctexToBigPoints(record.h, index.unit, index.magnification, index.xOffset)
    const width = synctexToBigPoints(record.width, index.unit, index.magnification, 0)
    const baseline = synctexToBigPoints(record.v, index.unit, index.magnification, index.yOffset)
    const height = synctexToBigPoints(record.height, index.unit, index.magnification, 0)
    const depth = synctexToBigPoints(record.depth, index.unit, index.magnification, 0)
    const holds =
      x >= Math.min(left, left + width) &&
      x <= Math.max(left, left + width) &&
      y >= baseline - height &&
      y <= baseline + depth
    if (holds && (found === null || depths[position] > depths[found])) found = position
  }
  return found
}

/// The leaves of a box that name a later line of their file than a leaf after them. TeX reads a file forwards, so
/// along a typeset line the lines grow; a leaf out of that order carries the line where the paragraph ended (the
/// blank line after it), as the first one of a paragraph that follows a heading does, not where its words are.
function leavesOutOfReadingOrder(records: readonly SynctexRecord[], box: number): Set<number> {
  const misplaced = new Set<number>()
  const lowestAfter = new Map<number, number>() // Per file: the lowest line of the leaves after this one.
  for (let at = records.length - 1; at > box; at--) {
    const record = records[at]
    if (record.parent !== box || !record.leaf) continue
    const lowest = lowestAfter.get(record.tag)
    if (lowest !== undefined && record.line > lowest) misplaced.add(at)
    else lowestAfter.set(record.tag, record.line)
  }
  return misplaced
}

/// Whether the record at `position` lies inside the box at `box` (a box lies inside itself).
function liesInside(records: readonly SynctexRecord[], position: number, box: number): boolean {
  for (let at = position; at >= 0; at = records[at].parent) if (at === box) return true
  return false
}

export function synctexReverseLookup(
  index: SynctexIndex,
  root: string,
  page: number,
  x: number,
  y: number,
): SynctexSourcePosition | SynctexUnmapped {
  const records = index.pages.get(page)
  if (!records || records.length === 0) return SYNCTEX_UNMAPPED
  // The nearest leaf inside the innermost box under the point, else inside the box around that one, and so on.
  let record: SynctexRecord | null = null
  for (let box = deepestSynctexBoxAt(records, index, x, y); box !== null && box >= 0 && !record;) {
    const inside = box
    const misplaced = leavesOutOfReadingOrder(records, inside)
    record = nearestSynctexRecord(
      records,
      index.inputs,
      index,
      x,
      y,
      "leaf",
      (at) => !misplaced.has(at) && liesInside(records, at, inside),
    )
    box = records[inside].parent
  }
  record ??=
    nearestSynctexRecord(records, index.inputs, index, x, y, "leaf") ??
    nearestSynctexRecord(records, index.inputs, index, x, y, "box")
  if (!record) return SYNCTEX_UNMAPPED
  const relFile = synctexInputToRelPath(index.inputs.get(record.tag) ?? "", root)
  return relFile === null ? SYNCTEX_UNMAPPED : { relFile, line: record.line }
}

export function synctexForwardLookup(
  index: SynctexIndex,
  root: string,
  relPath: string,
  line: number,
): SynctexPdfPosition | SynctexUnmapped {
  let tag: number | null = null
  for (const [inputTag, path] of index.inputs) {
    if (synctexInputToRelPath(path, root) === relPath) {
      tag = inputTag
      break
    }
  }
  if (tag === null) return SYNCTEX_UNMAPPED

  let entry = index.forward.get(`${tag},${line}`)
  if (!entry) {
    let bestDistance = Infinity
    for (const [key, candidate] of index.forward) {
      const [keyTag, keyLine] = key.split(",").map(Number)
      if (keyTag !== tag) continue
      const distance = Math.abs(keyLine - line)
      if (distance < bestDistance) {
        entry = candidate
        bestDistance = distance
      }
    }
  }
  if (!entry) return SYNCTEX_UNMAPPED
  const { unit, magnification } = index
  return {
    page: entry.page,
    hBp: synctexToBigPoints(entry.h, unit, magnification, index.xOffset),
    vBp: synctexToBigPoints(entry.v, unit, magnification, index.yOffset),
    wBp: synctexToBigPoints(entry.width, unit, magnification, 0),
    heightBp: synctexToBigPoints(entry.height, unit, magnification, 0),
    depthBp: synctexToBigPoints(entry.depth, unit, magnification, 0),
  }
}
