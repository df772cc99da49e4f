// Reads what `project_version_diff` answers (git's change statistics, then its patch) into changed files with
// their lines and line numbers. Never fails: any text gives a list, possibly empty.

export type DiffLineKind = "meta" | "hunk" | "added" | "removed" | "context"

export type DiffLine = { kind: DiffLineKind; oldLine: number | null; newLine: number | null; text: string }

export type DiffFile = {
  path: string
  /** Null for a file the version added, or when the patch names no earlier path. */
  oldPath: string | null
  added: number
  removed: number
  binary?: true
  lines: DiffLine[]
}

const DEV_NULL = "/dev/null"

const C_ESCAPES: Record<string, number> = { a: 7, b: 8, t: 9, n: 10, v: 11, f: 12, r: 13, '"': 34, "\\": 92 }

/// Git quotes a name with unusual characters C-style, bytes beyond ASCII as octal escapes of their UTF-8.
function unescapeQuotedName(text: string): string {
  if (!text.includes("\\")) return text
  const bytes: number[] = []
  const encoder = new TextEncoder()
  for (let i = 0; i < text.length; i++) {
    const octal = text[i] === "\\" ? /^[0-7]{3}/.exec(text.slice(i + 1)) : null
    if (octal) {
      bytes.push(parseInt(octal[0], 8) & 0xff)
      i += 3
    } else if (text[i] === "\\" && C_ESCAPES[text[i + 1]] !== undefined) {
      bytes.push(C_ESCAPES[text[++i]])
    } else {
      bytes.push(...encoder.encode(text[i]))
    }
  }
  return new TextDecoder().decode(new Uint8Array(bytes))
}

/// Trims, drops one pair of surrounding quotes (reading git's escapes inside them) and one a/ or b/ prefix;
/// "/dev/null" stays as it is.
export function normalizeDiffPath(text: string): string {
  let path = text.trim()
  const quoted = path.length > 1 && path.startsWith('"') && path.endsWith('"')
  if (path.startsWith('"')) path = path.slice(1)
  if (path.endsWith('"')) path = path.slice(0, -1)
  if (quoted) path = unescapeQuotedName(path)
  if (path === DEV_NULL) return path
  if (path.startsWith("a/") || path.startsWith("b/")) path = path.slice(2)
  return path || "Untitled file"
}

const QUOTED_HEADER = /^diff --git "a\/(.+)" "b\/(.+)"$/

/// The old and new paths of a "diff --git" line, or null when the line has neither form.
export function parseDiffGitHeader(line: string): { oldPath: string; path: string } | null {
  const quoted = QUOTED_HEADER.exec(line)
  if (quoted) return { oldPath: unescapeQuotedName(quoted[1]), path: unescapeQuotedName(quoted[2]) }
  const prefix = "diff --git a/"
  if (!line.startsWith(prefix)) return null
  // Names may hold " b/": a split giving the same name twice (no rename) wins, else the last " b/".
  let found: { oldPath: string; path: string } | null = null
  for (let split = line.indexOf(" b/", prefix.length); split >= 0; split = line.indexOf(" b/", split + 1)) {
    const pair = { oldPath: line.slice(prefix.length, split), path: line.slice(split + 3) }
    if (pair.oldPath.length === 0 || pair.path.length === 0) continue
    if (pair.oldPath === pair.path) return pair
    found = pair
  }
  return found
}

const HUNK_HEADER = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@/
const META_PREFIXES = ["index ", "new file ", "deleted file ", "similarity ", "rename "]

const orNull = (path: string) => (path === DEV_NULL ? null : path)

export function parseUnifiedDiff(text: string): DiffFile[] {
  const files: DiffFile[] = []
  let current: DiffFile | null = null
  let oldLine = 0
  let newLine = 0
  // Lines still owed to the current hunk by its header: inside it, "--- x" and "+++ x" are content, not paths.
  let oldLeft = 0
  let newLeft = 0

  /// Makes the file of a normalised path current; `oldPath` undefined keeps what the file knew.
  const select = (path: string, oldPath?: string | null): DiffFile => {
    if (current && current.path === path) {
      if (oldPath !== undefined) current.oldPath = oldPath === null ? null : orNull(oldPath)
      return current
    }
    const file: DiffFile = { path, oldPath: oldPath == null ? null : orNull(oldPath), added: 0, removed: 0, lines: [] }
    files.push(file)
    return (current = file)
  }
  const push = (file: DiffFile, kind: DiffLineKind, text: string, old: number | null, next: number | null) =>
    file.lines.push({ kind, oldLine: old, newLine: next, text })

  for (const line of text.split("\n")) {
    const inHunk = current !== null && (oldLeft > 0 || newLeft > 0)
    if (inHunk && (line.startsWith("-") || line.startsWith("+") || line.startsWith(" "))) {
      const file: DiffFile = current!
      if (line[0] === "+") {
        file.added += 1
        newLeft -= 1
        push(file, "added", line.slice(1), null, newLine++)
      } else if (line[0] === "-") {
        file.removed += 1
        oldLeft -= 1
        push(file, "removed", line.slice(1), oldLine++, null)
      } else {
        oldLeft -= 1
        newLeft -= 1
        push(file, "context", line.slice(1), oldLine++, newLine++)
      }
      continue
    }
    if (!line.startsWith("\\")) oldLeft = newLeft = 0 // Anything else ends the hunk.
    if (line.startsWith("diff --git ")) {
      const header = parseDiffGitHeader(line)
      if (header) select(header.path, header.oldPath)
      else select(normalizeDiffPath(line.slice("diff --git".length).trim()))
      oldLine = 0
      newLine = 0
      continue
    }
    if (line.startsWith("--- ")) {
      if (current) (current as DiffFile).oldPath = orNull(normalizeDiffPath(line.slice(4)))
      continue
    }
    if (line.startsWith("+++ ")) {
      const path = normalizeDiffPath(line.slice(4))
      if (path !== DEV_NULL) select(path, (current as DiffFile | null)?.oldPath ?? undefined)
      continue
    }
    if (line.startsWith("@@")) {
      const file = current ?? select("Changes")
      const hunk = HUNK_HEADER.exec(line)
      oldLine = hunk ? Number(hunk[1]) : 0
      newLine = hunk ? Number(hunk[3]) : 0
      oldLeft = hunk ? Number(hunk[2] ?? 1) : 0
      newLeft = hunk ? Number(hunk[4] ?? 1) : 0
      push(file, "hunk", line, null, null)
      continue
    }
    if (!current) continue // The statistics block before the first file.
    const file: DiffFile = current
    if (line.startsWith("Binary files ") || line === "GIT binary patch") {
      file.binary = true
      push(file, "meta", line, null, null)
    } else if (META_PREFIXES.some((prefix) => line.startsWith(prefix)) || line.startsWith("\\ No newline")) {
      push(file, "meta", line, null, null)
    } else if (line.startsWith("+")) {
      file.added += 1
      push(file, "added", line.slice(1), null, newLine++)
    } else if (line.startsWith("-")) {
      file.removed += 1
      push(file, "removed", line.slice(1), oldLine++, null)
    } else if (line.startsWith(" ")) {
      push(file, "context", line.slice(1), oldLine++, newLine++)
    } else if (line.trim() !== "") {
      push(file, "meta", line, null, null) // Mode changes and whatever else git adds.
    }
  }
  return files.filter((file) => file.lines.length > 0 || file.added > 0 || file.removed > 0)
}
