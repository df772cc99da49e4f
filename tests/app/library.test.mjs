// The reference PDF store through the real bridge: a paper's PDF is copied into the store, reads back in the
// page as the same bytes, is refused outside the store, and goes with its paper; a blank paper id is refused.
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, readFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const fixture = resolve(fileURLToPath(import.meta.url), '../../../engine/tests/fixtures/three-pages.pdf')

// Reads through the page's library bridge: the bytes when it answers an ArrayBuffer.
function readInPage(app, path) {
  return app.executeAsync(
    `const [path, done] = arguments
     window.fenk.library.readPdf(path).then(
       (value) => done(value instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(value)) } : { other: Object.prototype.toString.call(value) }),
       (error) => done({ error: String(error) }))`,
    path,
  )
}

export const tests = [
  {
    name: "a stored PDF reads back in the page as the same bytes, and goes when the paper's PDFs are removed",
    async run(app) {
      const source = join(app.env.HOME, 'Smith 2021.pdf')
      copyFileSync(fixture, source)
      const original = readFileSync(source)
      const stored = await app.invoke('library_store_pdf', { paperId: 'paper-1', sourcePath: source })
      assert.ok(stored.ok, stored.error)
      const folder = join(app.dataFolder, 'library', 'pdfs', 'paper-1')
      assert.equal(stored.value.path, join(folder, 'Smith 2021.pdf'))
      assert.ok(readFileSync(stored.value.path).equals(original))

      const read = await readInPage(app, stored.value.path)
      assert.ok(read.bytes, JSON.stringify(read))
      assert.ok(Buffer.from(read.bytes).equals(original), 'the bytes read differ from the file')
      assert.deepEqual(await app.invoke('library_read_pdf', { path: source }), { ok: false, error: 'path is outside the managed library store' })

      assert.deepEqual(await app.invoke('library_remove_pdfs', { paperId: 'paper-1' }), { ok: true, value: null })
      assert.ok(!existsSync(folder), `${folder} is still there`)
      assert.deepEqual(await readInPage(app, stored.value.path), { error: 'file not found' })
      assert.ok(existsSync(source), 'the source file was touched')
    },
  },
  {
    name: 'a blank paper id is refused for storing and for removing',
    async run(app) {
      for (const paperId of ['', '   ']) {
        const refused = { ok: false, error: 'paperId must be a non-empty string' }
        assert.deepEqual(await app.invoke('library_store_pdf', { paperId, sourcePath: fixture }), refused, JSON.stringify(paperId))
        assert.deepEqual(await app.invoke('library_remove_pdfs', { paperId }), refused, JSON.stringify(paperId))
      }
    },
  },
]
