// Quitting with unsaved work in the real window: review notes typed just before Ctrl+Q are saved before the app
// quits and are there after a relaunch, to the last key of a fast burst typed right before Ctrl+Q or the close
// button; an edit typed into a chapter of the continuous manuscript view is marked
// unsaved; the window's close button and Ctrl+Q (a real key, through GTK's accelerator) ask before anything closes,
// Cancel keeps the app, and "Save all" writes the edit to disk before the app quits; File → Quit chosen with the
// pointer right after typing, on a page slowed down, quits the same way, its quit key behind the typed ones, the
// window saying meanwhile that it is finishing saves; a half-filled New review dialog asks as unsaved edits do, and
// Save all creates the review; a category renamed under Manage categories right before the app quits keeps its new
// name; a page that hangs does not keep the app from quitting.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { execFileSync } from 'node:child_process'
import { appProcesses, closeWindow, openFileMenu, pressKeys, typeKeys } from './run.mjs'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const MAIN = '\\documentclass{article}\n\\begin{document}\n\\input{chapters/intro}\n\\end{document}\n'
const INTRO = 'Quokkas live on islands.\n'
const question = '[role="dialog"][aria-label="Save changes before quitting?"]'
const questionButton = (label) => `[...document.querySelectorAll('${question} button')].find((b) => b.textContent === ${JSON.stringify(label)})`

// Opens the review titled `title` and answers the selector of its notes field.
async function openReviewNotes(app, title) {
  await app.click('button[aria-label="Reviews"]')
  const row = `[...document.querySelectorAll('.kit-side-row')].find((row) => row.textContent.includes(${JSON.stringify(title)}))`
  await app.waitFor(`!!${row}`, { what: 'the review in the list' })
  await app.execute(`${row}.click()`)
  const notes = 'textarea[aria-label="Review notes"]'
  await app.waitForSelector(notes)
  return notes
}

async function eventually(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

export const tests = [
  {
    name: 'review notes typed just before Ctrl+Q are saved before the app quits, and are there after a relaunch',
    async run(app) {
      const engine = await waitForEngine(app)
      await engineCall(engine, 'POST', '/v1/reviews', { title: 'Submission 7' })
      const notes = await openReviewNotes(app, 'Submission 7')
      const sentence = 'The second experiment lacks a baseline.'
      const id = await app.find(notes)
      await app.driver.request('POST', `${app.session}/element/${id}/value`, { text: sentence })
      // Before the notes' own pause of 600 ms has ended.
      await new Promise((done) => setTimeout(done, 400))
      pressKeys(app, 'ctrl+q')
      await eventually(() => appProcesses(app.env.HOME).length === 0, 'the app to quit')

      await app.relaunch()
      const relaunched = await waitForEngine(app)
      const { reviews } = await engineCall(relaunched, 'GET', '/v1/reviews')
      assert.equal(reviews.find((review) => review.title === 'Submission 7')?.notes, sentence)
    },
  },
  {
    name: 'the last keys of a fast burst typed right before Ctrl+Q or the close button are saved',
    async run(app) {
      const engine = await waitForEngine(app)
      await engineCall(engine, 'POST', '/v1/reviews', { title: 'Submission 9' })
      // The review list the app reopened on was read before this review was made.
      await app.relaunch()
      const bursts = [
        ['ctrl+q', 'Ablation four is missing its seeds and the third table lacks error bars entirely.'],
        ['the close button', 'The related work omits the two most recent surveys on sparse retrieval methods.'],
      ]
      for (const [how, burst] of bursts) {
        const notes = await openReviewNotes(app, 'Submission 9')
        await app.execute(`const field = document.querySelector('${notes}'); field.focus(); field.select()`)
        typeKeys(app, burst, { delay: 15 })
        if (how === 'ctrl+q') pressKeys(app, 'ctrl+q')
        else closeWindow(app)
        await eventually(() => appProcesses(app.env.HOME).length === 0, `the app to quit by ${how}`)
        await app.relaunch()
        const { reviews } = await engineCall(await waitForEngine(app), 'GET', '/v1/reviews')
        assert.equal(reviews.find((review) => review.title === 'Submission 9')?.notes, burst, `quit by ${how}`)
      }
    },
  },
  {
    name: 'closing or Ctrl+Q with an unsaved edit in the continuous view asks first; Save all writes it, then the app quits',
    async run(app) {
      const files = [{ relPath: 'main.tex', content: MAIN }, { relPath: 'chapters/intro.tex', content: INTRO }]
      const root = await seedProject(app, files)
      await openProject(app, root)
      const chapter = '.wq-concat .cm-content[aria-label="Edit chapters/intro.tex"]'
      await app.waitForSelector(chapter)
      const id = await app.find(chapter)
      await app.driver.request('POST', `${app.session}/element/${id}/value`, { text: 'Unsaved words. ' })
      await app.waitFor(`document.querySelector('.wq-concat-unsaved')?.textContent.includes('intro.tex')`, { what: 'the unsaved mark' })
      console.log(`     screenshot: ${await app.screenshot('unsaved')}`)

      closeWindow(app)
      await app.waitForSelector(question)
      await app.execute(`${questionButton('Cancel')}.click()`)
      await app.waitFor(`!document.querySelector('${question}')`, { what: 'the question to close' })
      assert.equal(appProcesses(app.env.HOME).length, 1, 'the app quit after Cancel')

      pressKeys(app, 'ctrl+q')
      await app.waitForSelector(question)
      console.log(`     screenshot: ${await app.screenshot('question')}`)
      assert.ok(await app.execute(`return document.querySelector('${question}').textContent.includes('chapters/intro.tex')`))
      await app.execute(`${questionButton('Save all')}.click()`)
      await eventually(() => appProcesses(app.env.HOME).length === 0, 'the app to quit')
      assert.match(readFileSync(join(root, 'chapters/intro.tex'), 'utf8'), /Unsaved words\. /)
    },
  },
  {
    name: 'File → Quit right after typing on a slow page takes its key behind the typed ones, says it is finishing saves, and saves every key',
    async run(app) {
      await app.relaunch()
      const root = await seedProject(app, [{ relPath: 'main.tex', content: MAIN }, { relPath: 'chapters/intro.tex', content: INTRO }], 'Menu quit')
      await openProject(app, root)
      const chapter = '.wq-concat .cm-content[aria-label="Edit chapters/intro.tex"]'
      await app.waitForSelector(chapter)
      await app.execute(`window.__keys = []
        window.addEventListener('keydown', (event) => window.__keys.push(event.code), true)`)
      await app.click(chapter)
      pressKeys(app, 'ctrl+End')
      // The page as a loaded machine leaves it: busy while the keys arrive.
      const slowDown = (ms) => app.execute(`setTimeout(() => { const until = Date.now() + ${ms}; while (Date.now() < until); }, 0)`)
      const [pid] = appProcesses(app.env.HOME)
      const [window] = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).toString().trim().split('\n').slice(-1)
      const burst = ' Quokkas Rest In The Shade By Day.'
      await slowDown(3000)
      typeKeys(app, burst, { delay: 15 })
      const menu = await openFileMenu(app)
      // The typed keys reach the page while the menu is open.
      await app.waitFor(`document.querySelector('${chapter}').textContent.includes(${JSON.stringify(burst.trim())})`, { what: 'the typed keys', timeoutMs: 60000 })
      // And slow to take the quit, as a busy machine leaves it: the quit waits meanwhile.
      await app.execute(`const fetchNow = window.fetch
        window.fetch = (url, ...rest) => {
          if (String(url).endsWith('/app_take_quit')) for (const until = Date.now() + 3000; Date.now() < until;);
          return fetchNow(url, ...rest)
        }`)
      menu.quit()
      // Read from the X server: the page is still busy.
      const titles = new Set()
      for (const deadline = Date.now() + 10000; Date.now() < deadline && ![...titles].some((title) => title.includes('Finishing saves'));) {
        titles.add(execFileSync('xdotool', ['getwindowname', window]).toString().trim())
        await new Promise((done) => setTimeout(done, 50))
      }
      assert.ok([...titles].some((title) => title.includes('Finishing saves')), `while the quit waited the window said ${JSON.stringify([...titles])}`)
      await app.waitForSelector(question, { timeoutMs: 60000 })
      const keys = await app.execute('return window.__keys')
      assert.ok(keys.includes('F24') && keys.lastIndexOf('F24') > keys.lastIndexOf('Period'), `the quit key did not come behind the typed keys: ${keys.slice(-4).join(' ')}`)
      await app.execute(`${questionButton('Save all')}.click()`)
      await eventually(() => appProcesses(app.env.HOME).length === 0, 'the app to quit')
      assert.ok(readFileSync(join(root, 'chapters/intro.tex'), 'utf8').includes(burst), 'the file lacks some of the typed keys')
    },
  },
  {
    name: 'a half-filled New review dialog asks before Ctrl+Q or the close button quits; Save all creates the review',
    async run(app) {
      await app.relaunch()
      await app.click('button[aria-label="Reviews"]')
      await app.execute(`[...document.querySelectorAll('.reviews-screen button')].find((b) => b.textContent.trim() === 'New review').click()`)
      const dialog = '[role="dialog"][aria-label="New review"]'
      await app.waitFor(`document.querySelector('${dialog} input')?.matches(':focus')`, { what: 'the dialog, its title field focused' })
      typeKeys(app, 'Wombat burrows')
      await app.waitFor(`document.querySelector('${dialog} input').value === 'Wombat burrows'`, { what: 'the typed title' })
      for (const [how, quit] of [['ctrl+q', () => pressKeys(app, 'ctrl+q')], ['the close button', () => closeWindow(app)]]) {
        quit()
        await app.waitForSelector(question)
        assert.ok(await app.execute(`return document.querySelector('${question}').textContent.includes('Wombat burrows')`), `the question by ${how} names the review`)
        await app.execute(`${questionButton('Cancel')}.click()`)
        await app.waitFor(`!document.querySelector('${question}')`, { what: 'the question to close' })
        assert.equal(appProcesses(app.env.HOME).length, 1, `the app quit by ${how} after Cancel`)
        assert.equal(await app.execute(`return document.querySelector('${dialog} input').value`), 'Wombat burrows', `the dialog after ${how}`)
      }
      pressKeys(app, 'ctrl+q')
      await app.waitForSelector(question)
      await app.execute(`${questionButton('Save all')}.click()`)
      await eventually(() => appProcesses(app.env.HOME).length === 0, 'the app to quit')
      await app.relaunch()
      const { reviews } = await engineCall(await waitForEngine(app), 'GET', '/v1/reviews')
      assert.ok(reviews.some((review) => review.title === 'Wombat burrows'), 'Save all did not create the review')
    },
  },
  {
    name: 'a category renamed in Manage categories right before Ctrl+Q or the close button keeps its new name after a relaunch',
    async run(app) {
      for (const [from, to, quit] of [
        ['Doing', 'Waiting for authors', () => pressKeys(app, 'ctrl+q')],
        ['Todo', 'Invited', () => closeWindow(app)],
      ]) {
        await app.relaunch()
        await app.click('button[aria-label="Reviews"]')
        await app.click('.reviews-screen button[aria-label="Manage categories"]')
        const field = `input[aria-label="Rename ${from}"]`
        await app.waitForSelector(field)
        await app.click(field)
        pressKeys(app, 'ctrl+a')
        typeKeys(app, to)
        await app.waitFor(`document.querySelector('${field}')?.value === ${JSON.stringify(to)}`, { what: 'the new name typed' })
        quit()
        await eventually(() => appProcesses(app.env.HOME).length === 0, 'the app to quit')
        await app.relaunch()
        const labels = await app.execute(`return JSON.parse(localStorage.getItem('fenk.reviewStatusCategories') ?? '[]').map((category) => category.label)`)
        assert.ok(labels.includes(to) && !labels.includes(from), `the review categories are ${JSON.stringify(labels)}`)
      }
    },
  },
  {
    name: 'a page that hangs does not keep the close button from quitting the app',
    async run(app) {
      await app.relaunch()
      await app.execute('setTimeout(() => { for (;;) {} }, 100)')
      await new Promise((done) => setTimeout(done, 1000))
      closeWindow(app)
      await eventually(() => appProcesses(app.env.HOME).length === 0, 'the app to quit', 30000)
    },
  },
]
