// The manuscript workspace in the real window: its sidebar's outline, project search and explorer over a real
// project folder, with files created, renamed and moved to the desktop's trash by the shell.
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

let root

// Finds a button or field by its exact text, title or label, in the workspace.
const control = (text) => `[...document.querySelectorAll('button, input, [role="menuitem"]')]
  .find((e) => [e.textContent.trim(), e.title, e.getAttribute('aria-label')].includes(${JSON.stringify(text)}))`
const fileRow = (name) => `[...document.querySelectorAll('nav[aria-label="Project files"] .explorer__row')]
  .find((row) => row.textContent.trim() === ${JSON.stringify(name)})`
const rightClick = (element) => `const target = ${element}; const box = target.getBoundingClientRect();
  target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + 5 }))`
const toast = `document.querySelector('nav[aria-label="Project files"] [role="status"]')?.textContent`

async function press(app, text) {
  await app.waitFor(control(text), { what: text })
  await app.execute(`(${control(text)}).click()`)
}

async function typeInto(app, selector, keys) {
  const id = await app.find(selector)
  await app.driver.request('POST', `${app.session}/element/${id}/value`, { text: keys })
}

export const tests = [
  {
    name: 'the outline and the project search lead to their lines',
    async run(app) {
      const files = [
        { relPath: 'main.tex', content: '\\section{Intro}\nQuokkas smile.\n\\subsection{Aims}\n\\input{sec/method}\n' },
        { relPath: 'sec/method.tex', content: 'Counting\n  at dawn the quokkas wake\n' },
      ]
      root = await seedProject(app, files)
      await openProject(app, root)
      await press(app, 'Files')
      await app.waitFor(fileRow('main.tex'), { what: 'main.tex in the explorer' })
      await app.execute(`(${fileRow('main.tex')}).click()`)
      await app.waitForSelector('.wq-concat .cm-content')

      await press(app, 'Outline')
      await app.waitFor(`document.querySelector('[title="Jump to main.tex:3"]')?.textContent === '1.1Aims'`, { what: 'the outline' })
      await press(app, 'Search')
      await typeInto(app, 'input[aria-label="Search project"]', 'quokka')
      await app.waitFor(`document.querySelector('.search-panel__status')?.textContent === '2 results in 2 files'`, { what: 'the search results' })
      await app.execute(`document.querySelector('.search-panel__match[title="Line 2"] mark').closest('button').click()`)
      const cursorLine = `getSelection().anchorNode?.parentElement?.closest('.cm-line')?.textContent`
      await app.waitFor(`${cursorLine} === '  at dawn the quokkas wake'`, { what: 'the match revealed in the manuscript' })
      console.log(`     screenshot: ${await app.screenshot('workspace-search')}`)
    },
  },
  {
    name: 'the project is indexed in the engine, and the Files view shows it done rather than failed',
    async run(app) {
      await press(app, 'Files')
      const header = `document.querySelector('nav[aria-label="Project files"] .explorer__header')?.textContent`
      await app.waitFor(header, { what: 'the Files header' })
      // The workspace's own job, or one like it: the engine indexes the root the workspace opened.
      const engine = await waitForEngine(app)
      let job = await engineCall(engine, 'POST', '/v1/index/project', { project_root: root })
      for (let polls = 0; !['completed', 'failed', 'cancelled'].includes(job.status); polls++) {
        assert.ok(polls < 150, `the indexing job never ended: ${JSON.stringify(job)}`)
        await new Promise((done) => setTimeout(done, 100))
        job = await engineCall(engine, 'GET', `/v1/jobs/${job.id}`)
      }
      assert.equal(job.status, 'completed', JSON.stringify(job))
      await app.waitFor(`!(${header}).includes('indexing')`, { what: 'the indexing to end in the workspace' })
      assert.equal(await app.execute(`return ${header}`), 'Quokkas')
    },
  },
  {
    name: 'the explorer creates, renames and trashes a file through the shell',
    async run(app) {
      await press(app, 'Files')
      await app.execute(rightClick(`document.querySelector('.explorer')`))
      await press(app, 'New File')
      await app.waitForSelector('input[aria-label="File name"]')
      await typeInto(app, 'input[aria-label="File name"]', 'notes.tex\uE007')
      await app.waitFor(fileRow('notes.tex'), { what: 'the new file in the tree' })
      assert.equal(readFileSync(join(root, 'notes.tex'), 'utf8'), '')

      await app.execute(rightClick(fileRow('notes.tex')))
      await press(app, 'Rename')
      await app.waitForSelector('input[aria-label="New name for notes.tex"]')
      await typeInto(app, 'input[aria-label="New name for notes.tex"]', 'ideas\uE007')
      await app.waitFor(fileRow('ideas.tex'), { what: 'the renamed file' })
      assert.equal(existsSync(join(root, 'ideas.tex')), true)

      await app.execute(rightClick(fileRow('ideas.tex')))
      await press(app, 'Delete')
      await app.waitFor(`${toast} === 'Moved “ideas.tex” to Trash'`, { what: 'the trash toast' })
      assert.equal(existsSync(join(root, 'ideas.tex')), false)
      assert.equal(existsSync(join(app.env.XDG_DATA_HOME, 'Trash/files/ideas.tex')), true)
    },
  },
]
