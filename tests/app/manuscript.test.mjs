// A manuscript through the real bridge: created in the manuscripts folder, seeded, read and written (the page
// hears each change), versioned and restored, searched, and compiled once to a PDF with its SyncTeX file.
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { gunzipSync } from 'node:zlib'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const draft = '\\documentclass{article}\n\\begin{document}\nThe quokka smiles.\n\\end{document}\n'
const revised = '\\documentclass{article}\n\\begin{document}\nThe quokka frowns.\n\\end{document}\n'
const rewritten = '\\documentclass{article}\n\\begin{document}\nA wombat digs.\n\\end{document}\n'

let root // Shared by the steps below, in order.

async function call(app, command, args) {
  const answer = await app.invoke(command, args)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

const onDisk = () => readFileSync(join(root, 'main.tex'), 'utf8')

// Waits for the page to have heard project:changed with `reason`, and answers those events.
async function changes(app, reason) {
  const condition = `window.__changes.filter((event) => event.reason === ${JSON.stringify(reason)})`
  await app.waitFor(`${condition}.length > 0`, { what: `project:changed ${reason}` })
  return app.execute(`return ${condition}`)
}

export const tests = [
  {
    name: 'a new manuscript is made in the manuscripts folder, seeded, read and written, and the page hears the write',
    async run(app) {
      await app.execute(`
        window.__changes = []
        window.fenk.project.onChanged((event) => window.__changes.push(event))`)
      const created = await call(app, 'project_create', { name: 'Thesis' })
      root = created.root
      assert.equal(root, join(app.env.FENK_MANUSCRIPTS_DIR, 'Thesis'))
      assert.equal(created.name, 'Thesis')
      assert.equal(created.isNew, true)
      assert.ok(existsSync(root), `${root} was not made`)

      assert.deepEqual(await call(app, 'project_seed_files', { root, files: [{ relPath: 'main.tex', content: draft }] }), ['main.tex'])
      assert.equal(onDisk(), draft)
      assert.deepEqual(await call(app, 'project_tree', { root }), [{ name: 'main.tex', type: 'file', path: 'main.tex', editable: true }])
      assert.equal(await call(app, 'project_read', { root, relPath: 'main.tex' }), draft)

      assert.equal(await call(app, 'project_write', { root, relPath: 'main.tex', content: revised }), null)
      assert.equal(onDisk(), revised)
      assert.deepEqual(await changes(app, 'project-write'), [{ root, reason: 'project-write', paths: ['main.tex'] }])
      assert.equal(await call(app, 'project_read', { root, relPath: 'main.tex' }), revised)
    },
  },
  {
    name: 'a saved version is listed, its diff shows its own text, and restoring it keeps the later text as a version',
    async run(app) {
      const saved = await call(app, 'project_save_version', { root, label: 'First draft' })
      assert.equal(saved.version.message, 'First draft')
      const versions = await call(app, 'project_list_versions', { root })
      assert.equal(versions.length, 1)
      assert.deepEqual(versions[0], saved.version)
      assert.match(versions[0].hash, /^[0-9a-f]{40}$/)

      await call(app, 'project_write', { root, relPath: 'main.tex', content: rewritten })
      const diff = await call(app, 'project_version_diff', { root, hash: saved.version.hash })
      assert.match(diff, /^\+The quokka frowns\.$/m)
      assert.doesNotMatch(diff, /wombat/)

      const restored = await call(app, 'project_restore_version', { root, hash: saved.version.hash })
      assert.equal(onDisk(), revised)
      assert.equal(await call(app, 'project_read', { root, relPath: 'main.tex' }), revised)
      assert.deepEqual(await changes(app, 'version-restore'), [{ root, reason: 'version-restore', paths: [] }])
      // The text written since is not lost: it is a version of its own, made before the restore.
      const after = await call(app, 'project_list_versions', { root })
      assert.equal(after[0].hash, restored.version.hash)
      assert.equal(after.at(-1).hash, saved.version.hash)
      const kept = after.slice(0, -1).map((version) => version.hash)
      const texts = await Promise.all(kept.map((hash) => call(app, 'project_version_file', { root, hash, path: 'main.tex' })))
      assert.ok(texts.includes(rewritten), JSON.stringify(after))
    },
  },
  {
    name: 'search finds a word in the manuscript and nothing for an absent one',
    async run(app) {
      const found = await call(app, 'project_search', { root, query: 'quokka' })
      assert.equal(found.files.length, 1)
      assert.equal(found.files[0].path, 'main.tex')
      assert.deepEqual(found.files[0].matches.map((match) => [match.line, match.preview]), [[3, 'The quokka frowns.']])
      const none = await call(app, 'project_search', { root, query: 'wombat' })
      assert.deepEqual(none.files, [])
    },
  },
  {
    name: 'one compile answers the PDF, writes it, and leaves a SyncTeX file the page can read',
    async run(app) {
      const compiled = await call(app, 'latex_compile', { root, mainTexPath: 'main.tex' })
      assert.ok(['pdflatex', 'latexmk'].includes(compiled.compiler), compiled.compiler)
      const pdf = Buffer.from(compiled.pdf)
      assert.equal(pdf.subarray(0, 5).toString(), '%PDF-')
      assert.ok(readFileSync(compiled.pdfPath).equals(pdf), `${compiled.pdfPath} differs from the PDF answered`)

      const synctex = await call(app, 'project_read_synctex', { root, relPath: 'main.tex' })
      assert.match(gunzipSync(Buffer.from(synctex.gzBase64, 'base64')).toString(), /^SyncTeX Version:/)
      assert.ok(synctex.mtimeMs > 0, JSON.stringify(synctex.mtimeMs))
    },
  },
]
