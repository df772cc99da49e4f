// The subset of the SyncTeX format that the look-ups need: the preamble's units and offsets, the input files,
// and per sheet the records with their positions. Every other line is skipped; byte-offset links are not followed.

export const SYNCTEX_SP_PER_BP = 65781.76 // 65536 × 72.27 / 72
export const SYNCTEX_RECORD_TYPES = ["[", "(", "v", "h", "k", "g", "x", "$", "f"] as const

export type SynctexRecord = {
  tag: number
  line: number
  h: number
  v: number // Downwards from the top of the page.
  width: number
  height: number
  depth: number
  leaf: boolean // False for the start of a vertical or horizontal box.
  parent: number // Index in the sheet's list of the box that holds it; -1 for none.
  empty: boolean // A void box with neither height nor depth: nothing on the page shows where it is.
}

export type SynctexForwardRecord = SynctexRecord & { page: number }

export type SynctexIndex = {
  version: number
  unit: number
  magnification: number
  xOffset: number
  yOffset: number
  inputs: Map<number, string>
  pages: Map<number, SynctexRecord[]>
  /** "tag,line" → the first record of that line in the file, with its sheet. */
  forward: Map<string, SynctexForwardRecord>
}

/// Reads a decimal number the way the format's writer spells them: blanks around it ignored, empty reads 0.
function readNumber(text: string): number {
  const trimmed = text.trim()
  return trimmed === "" ? 0 : Number(trimmed)
}

function readInteger(text: string): number | null {
  const value = readNumber(text)
  return Number.isInteger(value) ? value : null
}

const numberOr = (text: string, fallback: number, rejectZero: boolean) => {
  const value = readNumber(text)
  return Number.isNaN(value) || (rejectZero && value === 0) ? fallback : value
}

export function synctexToBigPoints(value: number, unit: number, magnification: number, offset: number): number {
  return (value * unit * (magnification / 1000) + offset) / SYNCTEX_SP_PER_BP
}

/// One record line's body, `tag,line[,column]:h,v[:W[,H,D]]`; a v of "=" or nothing repeats the previous one.
export function parseSynctexRecord(type: string, body: string, previousV: number): SynctexRecord | null {
  const linkEnd = body.indexOf(":")
  if (linkEnd < 0) return null
  const link = body.slice(0, linkEnd)
  const rest = body.slice(linkEnd + 1)
  const comma = link.indexOf(",")
  if (comma < 0) return null
  const tag = readInteger(link.slice(0, comma))
  const line = readInteger(link.slice(comma + 1).split(",")[0])
  if (tag === null || line === null) return null

  const pointEnd = rest.indexOf(":")
  const point = pointEnd < 0 ? rest : rest.slice(0, pointEnd)
  const size = pointEnd < 0 ? "" : rest.slice(pointEnd + 1)
  const pointComma = point.indexOf(",")
  if (pointComma < 0) return null
  const h = readNumber(point.slice(0, pointComma))
  const vText = point.slice(pointComma + 1)
  const v = vText === "=" || vText === "" ? previousV : readNumber(vText)
  if (!Number.isFinite(h) || !Number.isFinite(v)) return null

  let width = 0
  let height = 0
  let depth = 0
  if (size !== "") {
    const items = size.split(",").map((item) => numberOr(item, 0, false))
    width = items[0]
    if (items.length >= 3) [height, depth] = [items[1], items[2]]
  }
  const leaf = type !== "[" && type !== "("
  const empty = (type === "h" || type === "v") && height === 0 && depth === 0
  return { tag, line, h, v, width, height, depth, leaf, parent: -1, empty }
}

const INPUT_LINE = /^Input:(\d+):([^\r\n\u2028\u2029\u0085]+)$/

const isRecordType = (c: string) => (SYNCTEX_RECORD_TYPES as readonly string[]).includes(c)

/// The whole file's text to an index; null for a file cut short before its postamble.
export function parseSynctex(text: string): SynctexIndex | null {
  const index: SynctexIndex = {
    version: 1,
    unit: 1,
    magnification: 1000,
    xOffset: 0,
    yOffset: 0,
    inputs: new Map(),
    pages: new Map(),
    forward: new Map(),
  }
  let postamble = false
  let sheet = 0
  let list: SynctexRecord[] | null = null
  let open: number[] = [] // The boxes begun and not yet ended, innermost last.
  let previousV = 0

  for (const line of text.split("\n")) {
    if (line === "") continue
    if (line.startsWith("Input:")) {
      const match = INPUT_LINE.exec(line)
      if (match) index.inputs.set(Number(match[1]), match[2])
    } else if (line.startsWith("SyncTeX Version:")) index.version = numberOr(line.slice(16), 1, true)
    else if (line.startsWith("Magnification:")) index.magnification = numberOr(line.slice(14), 1000, true)
    else if (line.startsWith("Unit:")) index.unit = numberOr(line.slice(5), 1, true)
    else if (line.startsWith("X Offset:")) index.xOffset = numberOr(line.slice(9), 0, false)
    else if (line.startsWith("Y Offset:")) index.yOffset = numberOr(line.slice(9), 0, false)
    else if (line.startsWith("Postamble:")) postamble = true
    else if (line[0] === "{") {
      sheet = numberOr(line.slice(1), 0, false)
      list = []
      open = []
      index.pages.set(sheet, list)
      previousV = 0
    } else if (line[0] === "}") list = null
    else if (line[0] === "]" || line[0] === ")") open.pop()
    else if (isRecordType(line[0])) {
      const record = parseSynctexRecord(line[0], line.slice(1), previousV)
      if (!record) continue
      previousV = record.v
      record.parent = open.at(-1) ?? -1
      if (list && !record.leaf) open.push(list.length)
      list?.push(record)
      const key = `${record.tag},${record.line}`
      if (!index.forward.has(key)) index.forward.set(key, { ...record, page: sheet })
    }
  }
  return postamble ? index : null
}

const segments = (path: string) =>
  path
    .replace(/\\/g, "/")
    .split("/")
    .filter((segment) => segment !== "" && segment !== ".")

const isAbsolute = (path: string) => path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path) || path.startsWith("\\\\")

/// An input file as SyncTeX names it, relative to the project root; null for files outside the project.
export function synctexInputToRelPath(input: string, root: string): string | null {
  if (isAbsolute(input)) {
    const inputSegments = segments(input)
    const rootSegments = segments(root)
    if (inputSegments.length <= rootSegments.length) return null
    if (rootSegments.some((segment, i) => inputSegments[i] !== segment)) return null
    return inputSegments.slice(rootSegments.length).join("/")
  }
  const relative = input.startsWith("./") ? input.slice(2) : input
  if (relative === "" || relative.startsWith("..") || isAbsolute(relative)) return null
  return relative
}
