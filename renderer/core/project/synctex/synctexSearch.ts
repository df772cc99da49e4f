// Reverse search (a point on a PDF page → a source file and line) and forward search (a source line → a place
// in the PDF) over a parsed SyncTeX index. Nothing throws: every miss answers unmapped.
import type { SynctexPdfPosition, SynctexSourcePosition, SynctexUnmapped } from "../projectTypes"
import { synctexInputToRelPath, synctexToBigPoints, type SynctexIndex, type SynctexRecord } from "./parseSynctex"

export const SYNCTEX_UNMAPPED: SynctexUnmapped = Object.freeze({ unmapped: true as const })

export type SynctexLeafClass = "leaf" | "box"

/// The record of one class nearest to (x, y) in big points; vertical distance weighs a thousand times more,
/// so it decides and the horizontal one only separates records at the same height. Ties keep file order.
export function nearestSynctexRecord(
  records: readonly SynctexRecord[],
  inputs: ReadonlyMap<number, string>,
  index: Pick<SynctexIndex, "unit" | "magnification" | "xOffset" | "yOffset">,
  x: number,
  y: number,
  leafClass: SynctexLeafClass,
): SynctexRecord | null {
  const wantLeaf = leafClass === "leaf"
  let best: SynctexRecord | null = null
  let bestScore = Infinity
  for (const record of records) {
    if (record.leaf !== wantLeaf || !inputs.has(record.tag)) continue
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

export function synctexReverseLookup(
  index: SynctexIndex,
  root: string,
  page: number,
  x: number,
  y: number,
): SynctexSourcePosition | SynctexUnmapped {
  const records = index.pages.get(page)
  if (!records || records.length === 0) return SYNCTEX_UNMAPPED
  const record =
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
