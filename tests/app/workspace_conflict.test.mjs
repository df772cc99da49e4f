// A chapter of a thesis changed on disk by an assistant edit while the writer has unsaved typing in it, in the real
// window at 1400 px with the compiled PDF and the assistant open: the writing column keeps its width and the
// conflict banner's buttons are not under another pane; "Keep my edits" keeps both changes when they touch different
// lines, and otherwise says it discards the disk's change, which History keeps as a version.
import assert from 'node:assert/strict'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { call, openProject, seedProject } from './support/project.mjs'
import { thesis } from './support/thesis.mjs'
import { save, typeAtLine } from './support/typing.mjs'
import { buttonNamed, clickButton } from './support/ui.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const COMPILE_TIMEOUT_MS = 120000
const CHAPTER = 'chapters/introduction.tex'
const shown = '.keep-alive:not([hidden])'
const pane = `document.querySelector('${shown} [aria-label="Compiled PDF"]')`
const banner = `document.querySelector('${shown} .workspace-editor__conflict[aria-label="${CHAPTER}"]')`
const editorView = `document.querySelector('${shown} .cm-content[aria-label="Edit ${CHAPTER}"]')?.cmTile?.root?.view`
const popover = `document.querySelector('[role="dialog"][aria-label="Version history"]')`

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
const lines = (text) => text.split('\n')
const withLine = (text, line, value) => lines(text).map((l, i) => (i === line - 1 ? value : l)).join('\n')

// The file changed on disk as an allowed assistant edit lands: written, announced as the assistant's write, and
// kept in the automatic version the app takes after it (already taken if a save's own timer took it first).
async function assistantWrites(app, root, content) {
  writeFileSync(join(root, CHAPTER), content)
  const detail = { kind: 'writing', phase: 'success', operation: 'edit', relPath: CHAPTER, root, message: 'Edited', at: Date.now() }
  await app.execute(`window.dispatchEvent(new CustomEvent('fenk:workspace-agent-file-activity', { detail: arguments[0] }))`, detail)
  await app.waitFor(banner, { what: 'the conflict banner' })
  const saved = await app.invoke('project_save_version', { root, label: 'Auto-saved version' })
  assert.ok(saved.ok || /No changes/.test(saved.error), saved.error)
}

// The banner's "Keep my edits" is on top where a pointer would press it, inside a writing column that has room.
// The sidebar folds for the assistant when the writing row's resize is observed, which WebKit under Xvfb delivers
// up to 1.5 s after the row narrowed (the row itself is narrow at once), and later on a busy machine: the column is
// waited for as long as anything else.
async function assertKeepReachable(app, what) {
  const writing = `document.querySelector('${shown} .workspace-split__writing').getBoundingClientRect().width`
  await app.waitFor(`${writing} >= 420`, { what: `${what}: a writing column with room` }).catch(() => {})
  const keep = buttonNamed(banner, 'Keep my edits')
  const seen = await app.execute(`const button = ${keep}
    const box = button.getBoundingClientRect()
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)
    const writing = document.querySelector('${shown} .workspace-split__writing').getBoundingClientRect()
    return { onTop: button.contains(hit), hit: hit?.className ?? String(hit), writing: writing.width, window: innerWidth }`)
  assert.ok(seen.onTop, `${what}: "Keep my edits" is covered by ${seen.hit}`)
  assert.ok(seen.writing >= 420, `${what}: the writing column is ${seen.writing} px wide`)
}

async function waitForDisk(root, holds, what) {
  for (let waited = 0; !holds(readFileSync(join(root, CHAPTER), 'utf8')); waited += 100) {
    assert.ok(waited < 10000, `${what}: ${readFileSync(join(root, CHAPTER), 'utf8').slice(0, 400)}`)
    await sleep(100)
  }
}

export const tests = [
  {
    name: 'with the assistant open at 1400 px, "Keep my edits" is reachable and merges a change on another line, and keeps a change on the same line in History',
    async run(app) {
      const files = thesis()
      const original = files.find((file) => file.relPath === CHAPTER).content
      const root = await seedProject(app, files, 'Conflict Thesis')
      await app.driver.request('POST', `${app.session}/window/rect`, { width: 1400, height: 900 })
      await openProject(app, root)
      await app.waitFor(editorView, { what: 'the introduction in the continuous view' })
      await app.execute(`[...document.querySelectorAll('${shown} button, .tab-strip button')].find((b) => b.textContent.trim() === 'Compile').click()`)
      await app.waitFor(`${pane}?.querySelector('[data-testid="pdf-page-1"] canvas')?.width > 0`, { what: 'the compiled PDF', timeoutMs: COMPILE_TIMEOUT_MS })
      await app.click('button[aria-label="Open Fenk AI"]')
      await app.waitForSelector('button[aria-label="Hide Fenk AI"]')

      // Different lines: both kept, and saved together.
      await typeAtLine(app, editorView, 4, 'Wombats dig. ')
      const mine = withLine(original, 4, 'Wombats dig. ' + lines(original)[3])
      const assistants = withLine(original, 12, 'any other work its authors release this way.  You can apply it to')
      await assistantWrites(app, root, assistants)
      await app.waitFor(`${banner}.textContent.includes('Keep my edits keeps the change on disk too: the two touch different lines.')`, { what: 'the banner saying both are kept' })
      await assertKeepReachable(app, 'different lines')
      console.log(`     screenshot: ${await app.screenshot('conflict-beside-assistant')}`)
      await clickButton(app, banner, 'Keep my edits')
      await app.waitFor(`!${banner}`, { what: 'the banner gone' })
      const merged = withLine(assistants, 4, 'Wombats dig. ' + lines(original)[3])
      assert.equal(await app.execute(`return ${editorView}.state.doc.toString()`), merged)
      await app.execute(`${editorView}.focus()`)
      await save(app)
      await waitForDisk(root, (disk) => disk === merged, 'both changes saved')

      // The same line: the banner says the disk's change goes, and History keeps it.
      await typeAtLine(app, editorView, 4, 'Quokkas smile. ')
      const theirs = withLine(merged, 4, 'software and other kinds of creative works.')
      await assistantWrites(app, root, theirs)
      await app.waitFor(`${banner}.textContent.includes('Keep my edits discards the change on disk; History keeps it as a version.')`, { what: 'the banner saying the change on disk is discarded' })
      await assertKeepReachable(app, 'the same line')
      console.log(`     screenshot: ${await app.screenshot('conflict-same-line')}`)
      await clickButton(app, banner, 'Keep my edits')
      await app.waitFor(`!${banner}`, { what: 'the banner gone' })
      const kept = withLine(merged, 4, 'Quokkas smile. Wombats dig. ' + lines(original)[3])
      assert.equal(await app.execute(`return ${editorView}.state.doc.toString()`), kept)
      await app.execute(`${editorView}.focus()`)
      await save(app)
      await waitForDisk(root, (disk) => disk === kept, "the writer's text saved")

      const label = `Changed on disk: ${CHAPTER}`
      const versions = await call(app, 'project_list_versions', { root })
      const version = versions.find((v) => v.message === label)
      assert.ok(version, `no version named "${label}": ${JSON.stringify(versions.map((v) => v.message))}`)
      assert.equal(await call(app, 'project_version_file', { root, hash: version.hash, path: CHAPTER }), theirs)
      await app.click('button[aria-label="Version history"]')
      await app.waitFor(`[...(${popover}?.querySelectorAll('.history-row__label') ?? [])].some((row) => row.textContent === ${JSON.stringify(label)})`, { what: `"${label}" in History` })
      console.log(`     screenshot: ${await app.screenshot('conflict-kept-in-history')}`)
      await app.click('button[aria-label="Version history"]')
    },
  },
]
