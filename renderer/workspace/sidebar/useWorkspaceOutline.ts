// The outline of the main TeX file, else of the active file: its text and its includes' (however nested) come
// from the buffers, else are read from disk once per project.
import { useEffect, useMemo, useState } from "react"
import type { ProjectBridge } from "../../core/project/projectBridge"
import { outlineFilesOf, outlineItemsOf, type OutlineItem } from "./outline"

type Input = {
  path: string | null
  root: string | null
  read: ProjectBridge["read"] | undefined
  sourceOf: (path: string) => string | undefined
}

const NO_ITEMS: OutlineItem[] = []

export function useWorkspaceOutline({ path, root, read, sourceOf }: Input): OutlineItem[] {
  // Texts read from disk; null for a file that could not be read.
  const [disk, setDisk] = useState<ReadonlyMap<string, string | null>>(new Map())
  useEffect(() => setDisk(new Map()), [root])

  const textOf = (file: string) => sourceOf(file) ?? disk.get(file) ?? undefined
  const files = path === null ? [] : outlineFilesOf(path, textOf)
  const texts = files.map(textOf)
  const unread = files.filter((file, i) => texts[i] === undefined && !disk.has(file)).join("\n")

  useEffect(() => {
    if (!unread || !root || !read) return
    let cancelled = false
    for (const file of unread.split("\n"))
      read(root, file).then(
        (text) => !cancelled && setDisk((was) => new Map(was).set(file, text)),
        () => !cancelled && setDisk((was) => new Map(was).set(file, null)),
      )
    return () => void (cancelled = true)
  }, [unread, root, read])

  const key = files.map((file, i) => file + "\u0000" + (texts[i] ?? "\u0001")).join("\u0000")
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `key` stands for the texts the items come from.
  return useMemo(() => (path === null ? NO_ITEMS : outlineItemsOf(path, textOf)), [path, key])
}
