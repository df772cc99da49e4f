// A manuscript folder on disk behind the project commands, built with the installed pdfTeX and versioned with
// real git in a history folder of its own, the way the shell does both, so screens meet real logs and diffs.
import { execFileSync } from "node:child_process"
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs"
import { tmpdir } from "node:os"
import { dirname, join } from "node:path"

function tree(root, folder = "") {
  return readdirSync(join(root, folder))
    .sort()
    .map((name) => {
      const path = folder ? `${folder}/${name}` : name
      return statSync(join(root, path)).isDirectory()
        ? { type: "dir", name, path, children: tree(root, path) }
        : { type: "file", name, path, editable: true }
    })
}

export function texProject(files, name = "Quokkas") {
  const root = mkdtempSync(join(tmpdir(), "fenk-tex-"))
  const scratch = mkdtempSync(join(tmpdir(), "fenk-tex-build-"))
  const history = join(scratch, "history")
  const build = join(scratch, "build")
  mkdirSync(build)
  const write = (path, text) => {
    mkdirSync(dirname(join(root, path)), { recursive: true })
    writeFileSync(join(root, path), text)
  }
  for (const [path, text] of Object.entries(files)) write(path, text)

  const git = (...args) =>
    execFileSync(
      "git",
      [
        `--git-dir=${history}`,
        `--work-tree=${root}`,
        "-c",
        "user.name=Fenk",
        "-c",
        "user.email=fenk@localhost",
        ...args,
      ],
      {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"], // A missing earlier text is an expected failure.
      },
    )
  git("init", "-q")
  const entry = (hash) => {
    const [full, short, date, message] = git("log", "-1", "--format=%H%x00%h%x00%cI%x00%s", hash).trim().split("\0")
    return { hash: full, shortHash: short, date, message, kind: "change" }
  }
  const saveVersion = (label) => {
    git("add", "-A")
    if (git("status", "--porcelain").trim() === "") throw new Error("No changes since the last version")
    git("commit", "-q", "-m", label || "Saved version")
    return { version: entry("HEAD"), filesChanged: 1 }
  }

  const events = { emit: async () => {} }
  const commands = {
    project_open_root: ({ root: asked }) => ({ root: asked, name, tree: tree(asked) }),
    project_tree: () => tree(root),
    project_read: ({ relPath }) => readFileSync(join(root, relPath), "utf8"),
    project_write: async ({ relPath, content }) => {
      write(relPath, content)
      await events.emit("project:changed", { root, reason: "project-write", paths: [relPath] })
      return null
    },
    latex_compile: ({ mainTexPath }) => {
      const args = [
        "-interaction=nonstopmode",
        "-halt-on-error",
        "-file-line-error",
        "-synctex=1",
        `-output-directory=${build}`,
        mainTexPath,
      ]
      const stem = mainTexPath.replace(/\.tex$/, "")
      let output = ""
      try {
        output = execFileSync("pdflatex", args, { cwd: root, encoding: "latin1" })
      } catch (failure) {
        throw new Error(
          "LaTeX compile failed.\n" + String(failure.stdout ?? "") + readFileSync(join(build, stem + ".log"), "latin1"),
        )
      }
      const pdf = readFileSync(join(build, stem + ".pdf"))
      return {
        pdfPath: join(build, stem + ".pdf"),
        pdfDataUrl: "data:application/pdf;base64," + pdf.toString("base64"),
        compiler: "pdflatex",
        log: output,
      }
    },
    project_read_synctex: ({ relPath }) => {
      const file = join(build, relPath.replace(/\.tex$/, ".synctex.gz"))
      if (!existsSync(file)) return null
      return { gzBase64: readFileSync(file).toString("base64"), mtimeMs: statSync(file).mtimeMs }
    },
    project_save_version: ({ label }) => saveVersion(label),
    project_list_versions: () => git("log", "--format=%H").trim().split("\n").filter(Boolean).map(entry),
    project_version_diff: ({ hash }) => git("show", "--no-color", "--format=", "--stat", "--patch", hash),
    project_version_file: ({ hash, path }) => git("show", "--no-color", `${hash}:${path}`),
    project_version_file_before: ({ hash, path }) => {
      try {
        return git("show", "--no-color", `${hash}~1:${path}`)
      } catch {
        return ""
      }
    },
    project_restore_version: async ({ hash }) => {
      try {
        saveVersion("Before restoring")
      } catch {
        // Nothing new to keep.
      }
      git("read-tree", "-u", "--reset", hash)
      const restored = saveVersion("Restored version")
      await events.emit("project:changed", { root, reason: "version-restore", paths: [] })
      return restored
    },
  }
  return {
    root,
    commands,
    events,
    saveVersion,
    write,
    read: (path) => readFileSync(join(root, path), "utf8"),
    remove: () => {
      rmSync(root, { recursive: true, force: true })
      rmSync(scratch, { recursive: true, force: true })
    },
  }
}
