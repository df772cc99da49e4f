// Another program writes a chapter of the open thesis while Fenk keeps the focus (a synced folder, a co-author's
// script): the change reaches the editor without any focus change, a save never writes over a change it has not
// shown, and the file on disk and History end up holding both texts.
import assert from 'node:assert/strict'
import { appendFileSync, existsSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { pressKeys, typeKeys } from './run.mjs'
import { call, openProject, seedProject } from './support/project.mjs'
import { thesis } from './support/thesis.mjs'
import { save, typeAtLine } from './support/typing.mjs'
import { buttonNamed, clickButton } from './support/ui.mjs'
import { clickAt } from './support/pointer.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const CHAPTER = 'chapters/introduction.tex'
const shown = '.keep-alive:not([hidden])'
const editorView = `document.querySelector('${shown} .cm-content[aria-label="Edit ${CHAPTER}"]')?.cmTile?.root?.view`
const banner = `document.querySelector('${shown} .workspace-editor__conflict[aria-label="${CHAPTER}"]')`
const OUTSIDE_MS = 30000 // Far above what any machine needs: the check is that it comes without a focus change.

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
async function waitForDisk(file, holds, what) {
  for (let waited = 0; !holds(readFileSync(file, 'utf8')); waited += 100) {
    assert.ok(waited < OUTSIDE_MS, `${what}: ${readFileSync(file, 'utf8').slice(-400)}`)
    await sleep(100)
  }
}

const focusEvents = `return window.__outsideTestFocus ?? 0`

let root = null
async function openThesis(app) {
  if (root) return
  root = await seedProject(app, thesis(), 'Outside Writes')
  await openProject(app, root)
  await app.waitFor(editorView, { what: `${CHAPTER} in the continuous view`, timeoutMs: 30000 })
  // Counts the window's focus events: every check below must hold without one.
  await app.execute(`window.__outsideTestFocus = 0; window.addEventListener('focus', () => window.__outsideTestFocus++)`)
}

async function versionHolding(app, text) {
  const versions = await call(app, 'project_list_versions', { root })
  for (const version of versions) {
    const content = await app.invoke('project_version_file', { root, hash: version.hash, path: CHAPTER })
    if (content.ok && content.value.includes(text)) return version
  }
  return null
}

export const tests = [
  {
    name: 'a line another program appends while Fenk has the focus shows in the editor, and typing then Ctrl+S keeps both',
    async run(app) {
      await openThesis(app)
      const file = join(root, CHAPTER)
      const outside = '% Appended by the co-author\'s script.'
      appendFileSync(file, `${outside}\n`)
      await app.waitFor(`${editorView}.state.doc.toString().includes(${JSON.stringify(outside)})`, { what: 'the appended line in the editor', timeoutMs: OUTSIDE_MS })

      await typeAtLine(app, editorView, 4, 'Wombats dig. ')
      await save(app)
      await waitForDisk(file, (disk) => disk.includes('Wombats dig. ') && disk.includes(outside), 'both texts saved')
      assert.equal(await app.execute(focusEvents), 0, 'the window saw a focus change')
      for (let waited = 0; !(await versionHolding(app, 'Wombats dig. ')); waited += 500) {
        assert.ok(waited < OUTSIDE_MS, 'no version holds the saved text')
        await sleep(500)
      }
      const saved = await versionHolding(app, 'Wombats dig. ')
      assert.ok((await app.invoke('project_version_file', { root, hash: saved.hash, path: CHAPTER })).value.includes(outside), 'the version lost the appended line')
    },
  },
  {
    name: 'with unsaved typing, an outside write shows the conflict banner at once, and Ctrl+S does not write over it',
    async run(app) {
      await openThesis(app)
      const file = join(root, CHAPTER)
      await typeAtLine(app, editorView, 6, 'Quokkas smile. ')
      const outside = '% A second line from the script.'
      appendFileSync(file, `${outside}\n`)
      await app.waitFor(banner, { what: 'the conflict banner', timeoutMs: OUTSIDE_MS })
      await save(app)
      await sleep(1000)
      assert.ok(readFileSync(file, 'utf8').includes(outside), 'Ctrl+S wrote over the change on disk')
      assert.ok(!readFileSync(file, 'utf8').includes('Quokkas smile. '), 'Ctrl+S saved with the conflict standing')

      await clickButton(app, banner, 'Keep my edits')
      await app.waitFor(`!${banner}`, { what: 'the banner gone' })
      // Right after the click, wherever the focus went, as a user's real Ctrl+S.
      pressKeys(app, 'ctrl+s')
      await waitForDisk(file, (disk) => disk.includes('Quokkas smile. ') && disk.includes(outside), 'both texts saved')
      assert.equal(await app.execute(focusEvents), 0, 'the window saw a focus change')
    },
  },
  {
    name: '"Keep my edits" whose History save fails discards nothing and says so',
    async run(app) {
      await openThesis(app)
      const file = join(root, CHAPTER)
      await typeAtLine(app, editorView, 10, 'Bilbies burrow. ')
      const mine = await app.execute(`return ${editorView}.state.doc.toString()`)
      const lines = readFileSync(file, 'utf8').split('\n')
      lines[9] = 'A line the co-author rewrote.'
      const theirs = lines.join('\n')
      writeFileSync(file, theirs)
      await app.waitFor(`${banner}?.textContent.includes('Keep my edits discards the change on disk')`, { what: 'the banner for the same line', timeoutMs: OUTSIDE_MS })

      // A history git cannot read: its configuration damaged.
      const histories = join(app.env.XDG_DATA_HOME, 'com.fenk.desktop', 'history')
      const history = readdirSync(histories).map((name) => join(histories, name))
        .find((folder) => existsSync(join(folder, 'fenk-root.txt')) && readFileSync(join(folder, 'fenk-root.txt'), 'utf8').trim() === root)
      assert.ok(history, 'no history folder for the project')
      const config = readFileSync(join(history, 'config'))
      writeFileSync(join(history, 'config'), '[core\n')
      try {
        await clickButton(app, banner, 'Keep my edits')
        await app.waitFor(`document.querySelector('.notices')?.textContent.includes('History could not keep the change on disk to introduction.tex')`, { what: 'the failure told' })
        assert.ok(await app.execute(`return Boolean(${banner})`), 'the banner went though the change was not kept')
        assert.equal(await app.execute(`return ${editorView}.state.doc.toString()`), mine)
        assert.equal(readFileSync(file, 'utf8'), theirs)
      } finally {
        writeFileSync(join(history, 'config'), config)
      }
      await clickButton(app, banner, 'Keep my edits')
      await app.waitFor(`!${banner}`, { what: 'the banner gone once History could keep it' })
      assert.ok(await versionHolding(app, 'A line the co-author rewrote.'), 'History does not hold the change on disk')
    },
  },
  {
    name: "Ctrl+Z after another program's change takes back the writer's own word, and the save keeps the change",
    async run(app) {
      await openThesis(app)
      const file = join(root, CHAPTER)
      const line = `${editorView}.state.doc.line(14).text`
      await app.execute(`const view = ${editorView}; view.dispatch({ selection: { anchor: view.state.doc.line(14).from } }); view.focus()`)
      typeKeys(app, 'Echidnas ')
      await app.waitFor(`${line}.startsWith('Echidnas ')`, { what: 'the word typed' })
      pressKeys(app, 'ctrl+s')
      await waitForDisk(file, (disk) => disk.includes('Echidnas '), 'the word saved')

      const outside = "% The co-author's script adds this line."
      appendFileSync(file, `${outside}\n`)
      await app.waitFor(`${editorView}.state.doc.toString().includes(${JSON.stringify(outside)})`, { what: 'the appended line in the editor', timeoutMs: OUTSIDE_MS })
      pressKeys(app, 'ctrl+z')
      const hasOutside = `${editorView}.state.doc.toString().includes(${JSON.stringify(outside)})`
      await app.waitFor(`!${line}.startsWith('Echidnas ') || !${hasOutside}`, { what: 'Ctrl+Z taking something back' })
      assert.ok(await app.execute(`return ${hasOutside}`), "Ctrl+Z took back the other program's line")
      assert.ok(!(await app.execute(`return ${line}.startsWith('Echidnas ')`)), 'Ctrl+Z left the word')
      pressKeys(app, 'ctrl+s')
      await waitForDisk(file, (disk) => !disk.includes('Echidnas '), 'the undone word saved')
      assert.ok(readFileSync(file, 'utf8').includes(outside), 'the save removed the line another program wrote')
    },
  },
  {
    name: 'after another program changes lines above and below, Ctrl+Z takes back the typing and a deleted word in their own places',
    async run(app) {
      await openThesis(app)
      const file = join(root, CHAPTER)
      const text = `return ${editorView}.state.doc.toString()`
      const before = await app.execute(text)
      const caretAt = (line) => app.execute(`const view = ${editorView}; view.dispatch({ selection: { anchor: view.state.doc.line(${line}).from } }); view.focus()`)
      await caretAt(16)
      typeKeys(app, 'Bandicoots ')
      await app.waitFor(`${editorView}.state.doc.line(16).text.startsWith('Bandicoots ')`, { what: 'the word typed' })
      await caretAt(20)
      const typed = await app.execute(text)
      pressKeys(app, 'ctrl+Delete')
      await app.waitFor(`${editorView}.state.doc.toString() !== ${JSON.stringify(typed)}`, { what: 'a word deleted' })
      pressKeys(app, 'ctrl+s')
      const saved = await app.execute(text)
      await waitForDisk(file, (disk) => disk === saved, 'both edits saved')

      const changed = (lines) => lines.map((line, i) => (i === 2 ? '% The script rewrote line 3.' : i === 29 ? '% And line 30.' : line))
      const outside = changed(saved.split('\n')).join('\n')
      writeFileSync(file, outside)
      await app.waitFor(`${editorView}.state.doc.toString() === ${JSON.stringify(outside)}`, { what: "the other program's lines in the editor", timeoutMs: OUTSIDE_MS })

      pressKeys(app, 'ctrl+z')
      await app.waitFor(`${editorView}.state.doc.toString() !== ${JSON.stringify(outside)}`, { what: 'Ctrl+Z taking the deletion back' })
      assert.equal(await app.execute(text), changed(typed.split('\n')).join('\n'), 'the deleted word came back elsewhere')
      pressKeys(app, 'ctrl+z')
      await app.waitFor(`!${editorView}.state.doc.line(16).text.startsWith('Bandicoots ')`, { what: 'Ctrl+Z taking the typing back' })
      assert.equal(await app.execute(text), changed(before.split('\n')).join('\n'))
      pressKeys(app, 'ctrl+s')
      await waitForDisk(file, (disk) => disk === changed(before.split('\n')).join('\n'), 'the undone edits saved with the lines of the other program')
    },
  },
  {
    name: 'after "Load disk version", Ctrl+Z brings back no word of the unsaved edits it let go',
    async run(app) {
      await openThesis(app)
      const file = join(root, CHAPTER)
      const text = `return ${editorView}.state.doc.toString()`
      const start = await app.execute(text)
      await app.execute(`const view = ${editorView}; view.dispatch({ selection: { anchor: view.state.doc.line(22).from + 4 } }); view.focus()`)
      pressKeys(app, 'ctrl+Delete')
      await app.waitFor(`${editorView}.state.doc.toString() !== ${JSON.stringify(start)}`, { what: 'a word deleted' })
      const lines = readFileSync(file, 'utf8').split('\n')
      lines[25] = '% The co-author rewrote line 26.'
      const theirs = lines.join('\n')
      writeFileSync(file, theirs)
      await clickAt(app, buttonNamed(banner, 'Load disk version'), { what: 'the conflict banner' })
      await app.waitFor(`!${banner} && ${editorView}.state.doc.toString() === ${JSON.stringify(theirs)}`, { what: 'the disk version in the editor' })

      // Back into the text, where the writer was.
      const line = `(() => { const view = ${editorView}; const { node } = view.domAtPos(view.state.doc.line(22).from + 4); return (node.nodeType === 3 ? node.parentElement : node).closest('.cm-line') })()`
      await clickAt(app, line, { what: 'line 22' })
      await app.waitFor(`${editorView}.hasFocus`, { what: 'the editor focused' })
      pressKeys(app, 'ctrl+z')
      typeKeys(app, 'Qz')
      await app.waitFor(`${editorView}.state.doc.toString().includes('Qz')`, { what: 'the keys after Ctrl+Z' })
      assert.equal((await app.execute(text)).replace('Qz', ''), theirs, 'Ctrl+Z brought back text that was let go')
    },
  },
  {
    name: 'a file another program adds to a watched folder shows in Files, and goes when it removes it',
    async run(app) {
      await openThesis(app)
      const filesButton = `[...document.querySelectorAll('${shown} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files'))`
      await app.execute(`${filesButton}.click()`)
      const row = (name) => `[...document.querySelectorAll('${shown} nav[aria-label="Project files"] .explorer__row')].find((row) => row.textContent.trim() === ${JSON.stringify(name)})`
      await app.waitFor(row('chapters'), { what: 'the chapters folder in Files' })
      if (!(await app.execute(`return Boolean(${row('introduction.tex')})`))) await app.execute(`${row('chapters')}.click()`)
      await app.waitFor(row('introduction.tex'), { what: 'the chapters in Files' })
      for (const [relPath, name] of [['chapters/acknowledgements.tex', 'acknowledgements.tex'], ['notes.md', 'notes.md']]) {
        writeFileSync(join(root, relPath), 'Written by another program.\n')
        await app.waitFor(row(name), { what: `${relPath} listed in Files`, timeoutMs: OUTSIDE_MS })
        console.log(`     screenshot: ${await app.screenshot(`outside-added-${name}`)}`)
        rmSync(join(root, relPath))
        await app.waitFor(`!${row(name)}`, { what: `${relPath} gone from Files`, timeoutMs: OUTSIDE_MS })
      }
      assert.equal(await app.execute(focusEvents), 0, 'the window saw a focus change')
    },
  },
  {
    name: 'a chapter another program moves away while it has unsaved typing says so, and Ctrl+S does not make it again',
    async run(app) {
      await openThesis(app)
      const file = join(root, CHAPTER)
      await typeAtLine(app, editorView, 8, 'Numbats hide. ')
      renameSync(file, join(root, 'chapters/intro-moved.tex'))
      await app.waitFor(`document.querySelector('${shown} [data-missing-on-disk="${CHAPTER}"]')`, { what: 'the moved file marked', timeoutMs: OUTSIDE_MS })
      const said = await app.execute(`return document.querySelector('${shown} [data-missing-on-disk="${CHAPTER}"]').textContent`)
      assert.match(said, /moved or deleted/)
      console.log(`     screenshot: ${await app.screenshot('outside-moved')}`)
      await app.execute(`${editorView}.focus()`)
      await save(app)
      await sleep(1000)
      assert.ok(!existsSync(file), 'Ctrl+S made the moved file again')
      assert.ok(await app.execute(`return ${editorView}.state.doc.toString().includes('Numbats hide. ')`), 'the unsaved typing was lost')
    },
  },
]
