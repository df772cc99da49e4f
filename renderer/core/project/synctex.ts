// SyncTeX look-ups belong to the PDF reader; until its index and parser exist every position is unmapped.
import type { SynctexPdfPosition, SynctexSourcePosition, SynctexUnmapped } from "./projectTypes"

export type SynctexIndex = unknown

// FIXME: replace with the reader's index loader and look-ups once they exist.
export async function loadSynctexIndex(_root: string, _mainTexPath: string): Promise<SynctexIndex | null> {
  return null
}

export function synctexReverseLookup(
  _index: SynctexIndex,
  _root: string,
  _page: number,
  _xPt: number,
  _yPt: number,
): SynctexSourcePosition | SynctexUnmapped {
  return { unmapped: true }
}

export function synctexForwardLookup(
  _index: SynctexIndex,
  _root: string,
  _relPath: string,
  _line: number,
): SynctexPdfPosition | SynctexUnmapped {
  return { unmapped: true }
}
