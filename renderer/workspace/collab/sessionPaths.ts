// Which shared files may be written into the project: peers name the paths, so only plain root-relative
// paths of editable text files pass, the same kinds the engine offers for editing.

const EDITABLE_LIMIT_BYTES = 5 * 1024 * 1024
const EDITABLE_NAMES = new Set(["README", "LICENSE", "Makefile"])
const EDITABLE_EXTENSIONS = new Set(
  "tex bib bst cls sty bbx cbx lbx dtx ins ltx md markdown txt json yaml yml toml csv tsv xml html css js ts py r lua sh cfg ini".split(
    " ",
  ),
)

/// Root-relative with "/" separators: no absolute or drive prefix, no empty, "." or ".." segment, nothing in .git.
export function isSessionFilePath(path: string): boolean {
  if (!path || /^[a-z]:/i.test(path) || path.includes("\\") || path.includes("\0")) return false
  const segments = path.split("/")
  return segments.every((s) => s !== "" && s !== "." && s !== ".." && s.toLowerCase() !== ".git")
}

export function isEditableSessionFile(path: string, content: string): boolean {
  if (!isSessionFilePath(path)) return false
  // A UTF-16 unit is at most 3 bytes of UTF-8: only long texts need measuring.
  if (content.length * 3 > EDITABLE_LIMIT_BYTES && new TextEncoder().encode(content).length > EDITABLE_LIMIT_BYTES)
    return false
  const name = path.slice(path.lastIndexOf("/") + 1)
  if (EDITABLE_NAMES.has(name)) return true
  const dot = name.lastIndexOf(".")
  return dot > 0 && EDITABLE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase())
}
