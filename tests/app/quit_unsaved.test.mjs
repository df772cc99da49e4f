// Quitting with unsaved work in the real window: review notes typed just before Ctrl+Q are saved before the app
// quits and are there after a relaunch, to the last key of a fast burst typed right before Ctrl+Q or the close
// button; an edit typed into a chapter of the continuous manuscript view is marked
// unsaved; the window's close button and Ctrl+Q (a real key, through GTK's accelerator) ask before anything closes,
// Cancel keeps the app, and "Save all" writes the edit to disk before the app quits; a page that hangs does not keep
// the app from quitting.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { appProcesses, closeWindow, pressKeys, typeKeys } from './run.mjs'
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
