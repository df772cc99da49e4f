// The workspace's project: adopted when the shell already opened it, else opened by root (once per request,
// after the unsaved-changes question when another project is open), with its tree kept current.
import { useCallback, useEffect, useRef, useState } from "react"
import type { ProjectBridge } from "../core/project/projectBridge"
import type { ProjectInfo, ProjectTreeNode } from "../core/project/projectTypes"

export type WorkspaceProjectInput = {
  bridge: ProjectBridge | undefined
  openRoot: string | null
  openedProject: ProjectInfo | null
  openRootRequestId?: number | string
  /** Asks to discard unsaved edits before another project replaces this one. */
  confirmDiscard: () => Promise<boolean>
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error))

/// The folder's own name: the last non-empty segment of the root.
export function rootName(root: string): string {
  const trimmed = root.replace(/[\\/]+$/, "")
  return trimmed.split(/[\\/]/).pop() || root
}

export function useWorkspaceProject({
  bridge,
  openRoot,
  openedProject,
  openRootRequestId,
  confirmDiscard,
}: WorkspaceProjectInput) {
  const [project, setProject] = useState<ProjectInfo | null>(null)
  const [busy, setBusy] = useState(false)
  const [error, setError] = useState<string | null>(null)
  // A failed tree refresh is shown but keeps the project open, so its listeners stay and the next change retries.
  const [treeError, setTreeError] = useState<string | null>(null)
  const projectRef = useRef(project)
  projectRef.current = project
  const adopted = useRef<string | null>(null)
  const handledKeys = useRef(new Set<string>())
  const confirmRef = useRef(confirmDiscard)
  confirmRef.current = confirmDiscard

  const openProjectAt = useCallback(
    async (root: string) => {
      if (!bridge) return
      setBusy(true)
      setError(null)
      setTreeError(null)
      const placeholder: ProjectInfo = { root, name: rootName(root), tree: [] }
      setProject(placeholder)
      try {
        const opened = await bridge.openRoot(root)
        if (opened) setProject(opened)
        else setProject((now) => (now === placeholder ? null : now)) // The user declined the consent dialog.
      } catch (failure) {
        setError(errorText(failure))
      } finally {
        setBusy(false)
      }
    },
    [bridge],
  )

  // Adopting a project the shell opened or created.
  useEffect(() => {
    if (!openedProject || openedProject.root === projectRef.current?.root) return
    if (openedProject.root === adopted.current) return
    adopted.current = openedProject.root
    setProject(openedProject)
    setTreeError(null)
  }, [openedProject])

  // Opening by root, once per request.
  useEffect(() => {
    if (!openRoot || openRoot === openedProject?.root) return
    const key = `${openRootRequestId ?? "root"}:${openRoot}`
    if (handledKeys.current.has(key)) return
    handledKeys.current.add(key)
    const current = projectRef.current
    if (current?.root === openRoot) return
    if (!current) return void openProjectAt(openRoot)
    let superseded = false
    void confirmRef.current().then((ok) => {
      if (ok && !superseded) void openProjectAt(openRoot)
    })
    return () => void (superseded = true)
  }, [openRoot, openedProject, openRootRequestId, openProjectAt])

  const refreshTree = useCallback(async (): Promise<ProjectTreeNode[] | null> => {
    const current = projectRef.current
    if (!bridge || !current) return null
    const stillCurrent = () => projectRef.current?.root === current.root
    try {
      const tree = (await bridge.tree(current.root)) ?? []
      if (stillCurrent()) {
        setProject((now) => (now?.root === current.root ? { ...now, tree } : now))
        setTreeError(null)
      }
      return tree
    } catch (failure) {
      if (stillCurrent()) setTreeError(errorText(failure))
      throw failure
    }
  }, [bridge])

  const open = !!project && !busy && !error
  return {
    project,
    busy,
    error: error ?? treeError,
    refreshFailed: treeError !== null,
    currentRoot: open ? project.root : null,
    openProjectAt,
    refreshTree,
    setProject,
  }
}
