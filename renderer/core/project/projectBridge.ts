// The `project` member of the host bridge: project, build, search, SyncTeX and version operations.
// Most forward one command; writes schedule an automatic version, explicit version work cancels it.
import { loadSynctexIndex } from "./synctex/loadSynctexIndex"
import { synctexForwardLookup, synctexReverseLookup } from "./synctex/synctexSearch"
import { createAutoVersionScheduler } from "./autoVersion"
import type {
  CompileProgressEvent,
  LatexCompileResult,
  ProjectChangedEvent,
  ProjectInfo,
  ProjectSearchResult,
  ProjectTreeNode,
  SearchOptions,
  SynctexPdfPosition,
  SynctexSourcePosition,
  SynctexUnmapped,
  VersionEntry,
  VersionSaveResult,
} from "./projectTypes"
import { searchFlags, toProjectSearchResult } from "./searchResult"
import { manuscriptFormat, manuscriptLayout, starterManuscriptFiles } from "./starterManuscriptFiles"
import { AUTO_VERSION_LABEL } from "./versionLabels"

export type ProjectBridge = {
  open(): Promise<ProjectInfo | null>
  openRoot(root: string): Promise<ProjectInfo | null>
  create(name?: string | null, baseDir?: string | null): Promise<ProjectInfo>
  seedManuscript(root: string, format?: string, layout?: string): Promise<string>
  defaultBaseDir(): Promise<string>
  chooseBaseDir(): Promise<string | null>
  reveal(path: string): Promise<null>
  /** Shows the manuscripts folder, which lies outside every open project. */
  revealBaseDir(path: string): Promise<null>
  tree(root: string): Promise<ProjectTreeNode[] | null>
  read(root: string, relPath: string): Promise<string>
  /** With `expectedSha256` (of the text the editor loaded), refused with "file changed on disk" or "file was moved
   * or deleted on disk" when the file no longer holds that text. */
  write(root: string, relPath: string, content: string, expectedSha256?: string): Promise<void>
  /** Watches these files of the root for changes another program makes, replacing the last list; each change
   * arrives as a "project:changed" with reason "disk-change". */
  watchFiles(root: string, relPaths: readonly string[]): Promise<void>
  writeSessionFile(root: string, relPath: string, content: string): Promise<null>
  /** A file of the root was written without the bridge (by the assistant, through the engine): its automatic
   * version follows as after `write`. */
  writtenElsewhere(root: string): void
  createFile(root: string, parent: string, name: string): Promise<string>
  createFolder(root: string, parent: string, name: string): Promise<string>
  rename(root: string, relPath: string, newName: string): Promise<string>
  trash(root: string, relPath: string): Promise<null>
  revealPath(root: string, relPath: string): Promise<null>
  compileLatex(root: string, mainTexPath: string): Promise<LatexCompileResult>
  compileLatexBackground(root: string, mainTexPath: string): Promise<LatexCompileResult>
  onCompileProgress(handler: (event: CompileProgressEvent) => void): () => void
  synctexReverse(
    root: string,
    mainTexPath: string,
    page: number,
    xPt: number,
    yPt: number,
  ): Promise<SynctexSourcePosition | SynctexUnmapped>
  synctexForward(
    root: string,
    mainTexPath: string,
    relPath: string,
    line: number,
  ): Promise<SynctexPdfPosition | SynctexUnmapped>
  onChanged(handler: (event: ProjectChangedEvent) => void): () => void
  search(root: string, query: string, options?: SearchOptions): Promise<ProjectSearchResult>
  sshHosts(): Promise<string[]>
  connectSsh(...args: unknown[]): Promise<never>
  /** `keepUnchanged`: a label given with nothing new since the last version is saved as a version of its own. */
  saveVersion(root: string, label?: string | null, options?: { keepUnchanged?: boolean }): Promise<VersionSaveResult>
  listVersions(root: string): Promise<VersionEntry[]>
  versionDiff(root: string, hash: string): Promise<string>
  versionFile(root: string, hash: string, path: string): Promise<string>
  versionFileBefore(root: string, hash: string, path: string): Promise<string>
  restoreVersion(root: string, hash: string): Promise<VersionSaveResult>
  /** Closes every opened folder: part of erasing the local data. */
  forgetRoots(): Promise<null>
}

export type ProjectHost = {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): () => void
}

export const SSH_NOT_SUPPORTED = "Connecting over SSH is not supported in this build yet"

export function createProjectBridge({ invoke, listen }: ProjectHost): ProjectBridge {
  const call = <T>(command: string, args?: Record<string, unknown>) => invoke(command, args) as Promise<T>
  const autoVersion = createAutoVersionScheduler((root) =>
    invoke("project_save_version", { root, label: AUTO_VERSION_LABEL }),
  )
  return {
    open: () => call("project_open"),
    openRoot: (root) => call("project_open_root", { root }),
    create: (name, baseDir) => call("project_create", { name: name ?? null, baseDir: baseDir ?? null }),
    async seedManuscript(root, format, layout) {
      const starter = starterManuscriptFiles(manuscriptFormat(format), manuscriptLayout(layout))
      await invoke("project_seed_files", { root, files: starter.files })
      return starter.open
    },
    defaultBaseDir: () => call("project_default_base_dir"),
    chooseBaseDir: () => call("project_choose_base_dir"),
    reveal: (path) => call("project_reveal", { path }),
    revealBaseDir: (path) => call("project_reveal_base_dir", { path }),
    tree: (root) => call("project_tree", { root }),
    read: (root, relPath) => call("project_read", { root, relPath }),
    async write(root, relPath, content, expectedSha256) {
      await invoke("project_write", { root, relPath, content, ...(expectedSha256 ? { expectedSha256 } : {}) })
      autoVersion.schedule(root)
    },
    async watchFiles(root, relPaths) {
      await invoke("project_watch_files", { root, relPaths })
    },
    writeSessionFile: (root, relPath, content) => call("project_write_session_file", { root, relPath, content }),
    writtenElsewhere: (root) => autoVersion.schedule(root),
    createFile: (root, parent, name) => call("project_create_file", { root, parent, name }),
    createFolder: (root, parent, name) => call("project_create_folder", { root, parent, name }),
    rename: (root, relPath, newName) => call("project_rename", { root, relPath, newName }),
    trash: (root, relPath) => call("project_trash", { root, relPath }),
    revealPath: (root, relPath) => call("project_reveal_path", { root, relPath }),
    compileLatex: (root, mainTexPath) => call("latex_compile", { root, mainTexPath }),
    compileLatexBackground: (root, mainTexPath) => call("latex_compile", { root, mainTexPath, background: true }),
    onCompileProgress: (handler) =>
      listen("project:compileProgress", (payload) => handler(payload as CompileProgressEvent)),
    async synctexReverse(root, mainTexPath, page, xPt, yPt) {
      const index = await loadSynctexIndex(root, mainTexPath, invoke)
      if (!index) return { unmapped: true }
      return synctexReverseLookup(index, root, page, xPt, yPt)
    },
    async synctexForward(root, mainTexPath, relPath, line) {
      const index = await loadSynctexIndex(root, mainTexPath, invoke)
      if (!index) return { unmapped: true }
      return synctexForwardLookup(index, root, relPath, line)
    },
    onChanged: (handler) => listen("project:changed", (payload) => handler(payload as ProjectChangedEvent)),
    async search(root, query, options) {
      const answer = await invoke("project_search", { root, query, options: searchFlags(options) })
      return toProjectSearchResult(answer)
    },
    sshHosts: () => call("project_ssh_hosts"),
    connectSsh: () => Promise.reject(new Error(SSH_NOT_SUPPORTED)),
    saveVersion(root, label, options) {
      autoVersion.cancel(root)
      return call("project_save_version", { root, label, ...(options?.keepUnchanged ? { keepUnchanged: true } : {}) })
    },
    listVersions: (root) => call("project_list_versions", { root }),
    versionDiff: (root, hash) => call("project_version_diff", { root, hash }),
    versionFile: (root, hash, path) => call("project_version_file", { root, hash, path }),
    versionFileBefore: (root, hash, path) => call("project_version_file_before", { root, hash, path }),
    restoreVersion(root, hash) {
      autoVersion.cancel(root)
      return call("project_restore_version", { root, hash })
    },
    forgetRoots: () => call("project_forget_roots"),
  }
}
