// The assistant in the real window with the engine's scripted provider: the Fenk AI panel of a new
// manuscript's workspace streams an answer, asks before it edits the manuscript (the file really changes on
// Allow, and the open editor shows the change, or flags it beside unsaved typing), and a stopped answer continues
// without a new question. A question being typed outlives hiding the panel, keys typed into the manuscript right
// before a click on Fenk AI stay there, a question typed in a burst right before Send is clicked goes whole, and
// keys typed into the composer right before Stop or Continue stay there, and keys typed into the manuscript right
// before a click into the composer go into the manuscript. A new chat is still the one shown after
// Fenk AI is hidden and shown again. A sentence selected by a drag that goes past its line names only its line.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { appWindow, pressKeys, xDrag } from './run.mjs'
import { clickAt, pageOrigin, screenPoint } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { busyLoops } from './support/typing.mjs'

export const environment = (env) => ({ FENK_ENGINE_SCRIPTED_AGENT: '1', FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const panel = '[data-testid="assistant-panel"]'
const card = '[data-testid="agent-permission-card"]'
const addCard = `[...document.querySelectorAll('button')].find((button) => button.textContent.startsWith('Add manuscript'))`
const panelText = (text) => `document.querySelector('${panel}')?.innerText.includes(${JSON.stringify(text)})`
const EDITED = '% Edited by the scripted assistant'
// main.tex as the continuous manuscript view shows it.
const editor = `document.querySelector('.wq-concat .cm-content[aria-label="Edit main.tex"]')`
const editorText = `[...(${editor}?.querySelectorAll('.cm-line') ?? [])].map((line) => line.textContent).join('\\n')`
const conflictBanner = `[...document.querySelectorAll('[role="alert"]')].find((a) => a.textContent.includes('This file changed on disk while you have unsaved edits here.'))`
const count = (text, part) => text.split(part).length - 1

// The element is what the window shows at its centre: on screen, neither scrolled away nor covered.
const shownAtItsCentre = (selector) => `(() => {
  const element = document.querySelector('${selector}')
  const box = element?.getBoundingClientRect()
  return Boolean(box && box.height > 0 && element.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)))
})()`

// Types a question into the composer and sends it with Enter.
const ask = (app, text) => app.type(`${panel} textarea[aria-label="Message"]`, `${text}\uE007`)

export const tests = [
  {
    name: 'a new manuscript opens with the Fenk AI panel as its writing assistant',
    async run(app) {
      await app.waitFor(addCard, { what: 'the Add manuscript card' })
      await app.execute(`${addCard}.setAttribute('data-test-add-card', '')`)
      await app.click('[data-test-add-card]')
      await app.waitForSelector('[role="menu"][aria-label="Add manuscript"]')
      await app.click('[role="menu"][aria-label="Add manuscript"] [role="menuitem"]')
      await app.waitForSelector('[role="dialog"][aria-label="New manuscript"] input')
      await app.type('[role="dialog"][aria-label="New manuscript"] input', 'Thesis\uE007')
      await app.waitFor(`!document.querySelector('[role="dialog"][aria-label="New manuscript"]')`, { what: 'the dialog to close' })
      // A new manuscript asks for its format first; LaTeX seeds a main.tex.
      const latex = `[...document.querySelectorAll('.format-picker__choice')].find((b) => b.textContent.startsWith('LaTeX'))`
      await app.waitFor(latex, { what: 'the format picker' })
      await app.execute(`${latex}.setAttribute('data-test-latex', '')`)
      await app.click('[data-test-latex]')
      const main = join(app.env.FENK_MANUSCRIPTS_DIR, 'Thesis', 'main.tex')
      for (let tries = 0; !existsSync(main) && tries < 100; tries++) await new Promise((done) => setTimeout(done, 100))
      assert.ok(existsSync(main), `${main} was not seeded`)
      await app.click('[aria-label="Open Fenk AI"]')
      await app.waitForSelector(`${panel}[aria-label="Writing assistant"]`)
    },
  },
  {
    name: 'an answer streams in, and a permission request edits main.tex only once allowed',
    async run(app) {
      const main = join(app.env.FENK_MANUSCRIPTS_DIR, 'Thesis', 'main.tex')
      const draft = readFileSync(main, 'utf8')
      await ask(app, '[[script:permission]] Mark the draft')
      await app.waitForSelector(card)
      assert.ok(await app.execute(`return document.querySelector('${card}').innerText.includes('Edit main.tex?')`))
      // The added line and both buttons are in sight without scrolling, in the window's own 1280×800.
      for (const part of ['[data-kind="added"]', '.agent-permission__actions button:first-child', '.agent-permission__actions button:last-child'])
        await app.waitFor(shownAtItsCentre(`${card} ${part}`), { what: `${part} of the card on screen` })
      console.log(`     screenshot: ${await app.screenshot('edit-card')}`)
      assert.equal(readFileSync(main, 'utf8'), draft, 'the file changed before the answer')
      await app.click(`${card} .agent-permission__actions button`)
      await app.waitFor(panelText('I added one comment line to main.tex.'), { what: 'the answer after Allow' })
      assert.equal(readFileSync(main, 'utf8'), draft.replace('\n', `\n${EDITED}\n`))
      assert.ok(await app.execute(`return !document.querySelector('${card}')`))
      // The clean editor shows the change at once, with no focus change to prompt a check.
      await app.waitFor(`${editorText}.includes(${JSON.stringify(EDITED)})`, { what: "the assistant's line in the editor" })
    },
  },
  {
    name: "an edit allowed while the editor holds unsaved typing flags the conflict instead of replacing the typing",
    async run(app) {
      const main = join(app.env.FENK_MANUSCRIPTS_DIR, 'Thesis', 'main.tex')
      await app.type('.wq-concat .cm-content[aria-label="Edit main.tex"]', 'Unsaved words. ')
      await app.waitFor(`${editorText}.includes('Unsaved words.')`, { what: 'the typing in the editor' })
      await ask(app, '[[script:permission]] Mark the draft again')
      await app.waitForSelector(card)
      // The card is not what is tested here: an Allow the busy page lost is pressed again.
      for (let tries = 1; ; tries++) {
        await app.click(`${card} .agent-permission__actions button`)
        const gone = await app.waitFor(`!document.querySelector('${card}')`, { what: 'the card answered', timeoutMs: 15000 }).then(() => true, () => false)
        if (gone) break
        assert.ok(tries < 3, `the card stayed after ${tries} clicks on Allow`)
      }
      await app.waitFor(conflictBanner, { what: 'the conflict banner' })
      console.log(`     screenshot: ${await app.screenshot('conflict')}`)
      assert.equal(count(readFileSync(main, 'utf8'), EDITED), 2)
      const shown = await app.execute(`return ${editorText}`)
      assert.ok(shown.includes('Unsaved words.'), shown)
      assert.equal(count(shown, EDITED), 1, shown)
    },
  },
  {
    name: "a card waiting in the workspace marks the manuscript's rail entry on every screen",
    async run(app) {
      const entry = '.rail__manuscript[aria-label="Thesis"]'
      await ask(app, '[[script:permission]] Mark the draft once more')
      await app.waitForSelector(card)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.querySelector('${entry} .rail__waiting')`, { what: 'the mark on the rail' })
      console.log(`     screenshot: ${await app.screenshot('rail-waiting')}`)
      await app.click(entry)
      await app.waitForSelector(`${card} .agent-permission__actions`)
      await app.clickText(`${card} .agent-permission__actions button`, 'Deny')
      await app.waitFor(`!document.querySelector('${entry} .rail__waiting')`, { what: 'the mark gone after Deny' })
    },
  },
  {
    name: 'Stop halts a streaming answer, and Continue picks it up without a new question',
    async run(app) {
      const questions = () => app.execute(`return document.querySelectorAll('${panel} [data-role="user"]').length`)
      const asked = await questions()
      await ask(app, '[[script:slow]] Tell me more')
      await app.waitFor(panelText('You asked:'), { what: 'part of the answer' })
      assert.ok(!(await app.execute(`return ${panelText('No language model ran.')}`)), 'the answer came whole')
      await app.click(`${panel} [aria-label="Stop"]`)
      await app.waitFor(panelText('Response stopped.'), { what: 'the stopped banner' })
      await app.click(`${panel} .assistant-banner button`)
      await app.waitFor(panelText('You asked: “Continue.”.'), { what: 'the continued answer' })
      assert.equal(await questions(), asked + 1)
    },
  },
  {
    name: 'a question being typed is still in the composer after Fenk AI is hidden and shown again',
    async run(app) {
      const origin = await pageOrigin(app)
      const clickAt = async (element) => {
        const [x, y] = await screenPoint(app, origin, element)
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(x), String(y), 'click', '1'])
      }
      const field = `document.querySelector('${panel} textarea[aria-label="Message"]')`
      await clickAt(field)
      await app.waitFor(`document.activeElement === ${field}`, { what: 'the composer focused' })
      const question = 'Which of my references support the second claim of the introduction'
      execFileSync('xdotool', ['type', '--delay', '5', question])
      await app.waitFor(`${field}.value === ${JSON.stringify(question)}`, { what: 'the question typed' })
      await clickAt(`document.querySelector('[aria-label="Hide Fenk AI"]')`)
      await app.waitFor(`!${field}`, { what: 'the panel hidden' })
      await clickAt(`document.querySelector('[aria-label="Open Fenk AI"]')`)
      await app.waitFor(field, { what: 'the panel shown again' })
      assert.equal(await app.execute(`return ${field}.value`), question)
    },
  },
  {
    name: 'keys typed into the manuscript right before a click on Fenk AI all go there, and none presses the button',
    async run(app) {
      const origin = await pageOrigin(app)
      const toggle = `document.querySelector('.tab-strip__assistant')`
      await app.execute(`const view = ${editor}.cmTile.root.view
        view.dispatch({ selection: { anchor: view.state.doc.line(1).to } }); view.focus()
        window.__keyTargets = []
        addEventListener('keydown', (event) => event.key.length === 1 && window.__keyTargets.push(event.target.getAttribute?.('aria-label') ?? event.target.tagName), true)`)
      const stopLoad = busyLoops(4)
      try {
        for (const words of [' % hidden at once', ' % and shown again']) {
          const open = await app.execute(`return ${toggle}.getAttribute('aria-pressed')`)
          const before = await app.execute(`return ${editor}.cmTile.root.view.state.doc.line(1).text`)
          const [x, y] = await screenPoint(app, origin, toggle)
          execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', words, 'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`window.__keyTargets.length === ${words.length}`, { what: 'the keys handled' })
          await app.waitFor(`${editor}.cmTile.root.view.state.doc.line(1).text === ${JSON.stringify(before + words)}`, { what: 'the keys in the manuscript' }).catch(async (error) => {
            throw new Error(`${error.message}: the line reads ${JSON.stringify(await app.execute(`return ${editor}.cmTile.root.view.state.doc.line(1).text`))}`)
          })
          assert.deepEqual([...new Set(await app.execute('return window.__keyTargets.splice(0)'))], ['Edit main.tex'])
          assert.equal(await app.execute(`return ${toggle}.getAttribute('aria-pressed')`), open === 'true' ? 'false' : 'true')
        }
      } finally {
        stopLoad()
      }
    },
  },
  {
    name: "keys typed into the manuscript right before a click into the assistant's composer all go into the manuscript",
    async run(app) {
      const origin = await pageOrigin(app)
      const field = `document.querySelector('${panel} textarea[aria-label="Message"]')`
      await app.waitFor(`${field} && !${field}.disabled`, { what: 'the composer' })
      const asked = await app.execute(`return ${field}.value`)
      await app.execute(`const view = ${editor}.cmTile.root.view
        view.dispatch({ selection: { anchor: view.state.doc.line(1).to } }); view.focus()
        window.__keyCount = 0
        addEventListener('keydown', (event) => event.key.length === 1 && window.__keyCount++, true)`)
      const before = await app.execute(`return ${editor}.cmTile.root.view.state.doc.line(1).text`)
      const words = ' % wombats dig their burrows at night and rest at noon'
      const [x, y] = await screenPoint(app, origin, field)
      const stopLoad = busyLoops(8)
      try {
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', words, 'mousemove', String(x), String(y), 'click', '1'])
        await app.waitFor(`window.__keyCount === ${words.length} && document.activeElement === ${field}`, { what: 'the keys handled and the composer focused' })
      } finally {
        stopLoad()
      }
      await app.waitFor(`${editor}.cmTile.root.view.state.doc.line(1).text === ${JSON.stringify(before + words)}`, { what: 'the keys in the manuscript' }).catch(async (error) => {
        throw new Error(`${error.message}: the line reads ${JSON.stringify(await app.execute(`return ${editor}.cmTile.root.view.state.doc.line(1).text`))}, the composer ${JSON.stringify(await app.execute(`return ${field}.value`))}`)
      })
      assert.equal(await app.execute(`return ${field}.value`), asked, 'keys of the manuscript in the composer')
    },
  },
  {
    name: 'a question typed in a burst right before Send is clicked is sent to the last key, none left in the composer',
    async run(app) {
      const origin = await pageOrigin(app)
      const field = `document.querySelector('${panel} textarea[aria-label="Message"]')`
      const [fx, fy] = await screenPoint(app, origin, field)
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(fx), String(fy), 'click', '1'])
      await app.waitFor(`document.activeElement === ${field}`, { what: 'the composer focused' })
      await app.execute(`${field}.select()`)
      pressKeys(app, 'BackSpace')
      await app.waitFor(`${field}.value === ''`, { what: 'the composer empty' })
      const question = 'Does the second chapter cite the survey on burrowing marsupials anywhere'
      // The first key enables Send; then the rest of the burst and the click at once, as one run of X input.
      execFileSync('xdotool', ['type', '--delay', '5', question[0]])
      await app.waitFor(`!document.querySelector('${panel} button[aria-label="Send"]').disabled`, { what: 'Send enabled' })
      const [x, y] = await screenPoint(app, origin, `document.querySelector('${panel} button[aria-label="Send"]')`)
      execFileSync('xdotool', ['type', '--delay', '5', '--args', '1', question.slice(1), 'mousemove', String(x), String(y), 'click', '1'])
      const asked = `[...document.querySelectorAll('${panel} .assistant-message--user')].some((m) => m.textContent.trim().startsWith('Does'))`
      await app.waitFor(asked, { what: 'the question in the conversation' })
      // A key typed now comes after any left over from the burst.
      execFileSync('xdotool', ['type', 'Q'])
      await app.waitFor(`${field}.value.endsWith('Q')`, { what: 'the key typed after' })
      const sent = await app.execute(`return [...document.querySelectorAll('${panel} .assistant-message--user')].map((m) => m.textContent.trim()).find((t) => t.startsWith('Does'))`)
      assert.equal(sent, question)
      assert.equal(await app.execute(`return ${field}.value`), 'Q', 'keys left over in the composer')
    },
  },
  {
    name: 'keys typed into the composer right before Stop or Continue is clicked all stay there, and none presses the button',
    async run(app) {
      const origin = await pageOrigin(app)
      const field = `document.querySelector('${panel} textarea[aria-label="Message"]')`
      await app.execute(`${field}.focus(); ${field}.select()`)
      pressKeys(app, 'BackSpace')
      await app.waitFor(`${field}.value === ''`, { what: 'the composer empty' })
      await ask(app, '[[script:hang]] Tell me about wombats')
      // The answer waits until it is stopped.
      await app.waitFor(`document.querySelector('${panel} [aria-label="Stop"]')`, { what: 'the answer under way' })
      await app.execute(`window.__composerKeys = []
        addEventListener('keydown', (event) => event.key.length === 1 && window.__composerKeys.push(event.target.getAttribute?.('aria-label') ?? event.target.className), true)`)
      let typed = ''
      const stopLoad = busyLoops(4)
      try {
        for (const [button, words, after] of [
          [`document.querySelector('${panel} [aria-label="Stop"]')`, 'And what do they eat', panelText('Response stopped.')],
          [`document.querySelector('${panel} .assistant-banner button')`, ' in the winter months', panelText('You asked: “Continue.”.')],
        ]) {
          await app.execute(`${field}.focus(); ${field}.setSelectionRange(${field}.value.length, ${field}.value.length); window.__composerKeys = []`)
          const [x, y] = await screenPoint(app, origin, button)
          execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', words, 'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`window.__composerKeys.length === ${words.length} && ${after}`, { what: `the keys handled and what the click did (${words})` })
          typed += words
          assert.equal(await app.execute(`return ${field}.value`), typed)
          assert.deepEqual([...new Set(await app.execute('return window.__composerKeys'))], ['Message'])
        }
      } finally {
        stopLoad()
      }
    },
  },
  {
    name: 'a new chat is still the one shown after Fenk AI is hidden and shown again',
    async run(app) {
      const questions = `document.querySelectorAll('${panel} [data-role="user"]').length`
      await app.waitFor(`document.querySelector('${panel} button[aria-label="Send"]')`, { what: 'the last answer ended' })
      assert.ok((await app.execute(`return ${questions}`)) > 0)
      await clickAt(app, `document.querySelector('${panel} [aria-label="New chat"]')`)
      await app.waitFor(`${questions} === 0`, { what: 'the new chat' })
      await clickAt(app, `document.querySelector('[aria-label="Hide Fenk AI"]')`)
      await app.waitFor(`!document.querySelector('${panel}')`, { what: 'the panel hidden' })
      await clickAt(app, `document.querySelector('[aria-label="Open Fenk AI"]')`)
      // The history listed is what the panel shown again goes by.
      await clickAt(app, `document.querySelector('${panel} [aria-label="Chat history"]')`)
      await app.waitForSelector('[role="dialog"][aria-label="Conversation history"] .assistant-history__row')
      assert.equal(await app.execute(`return ${questions}`), 0, 'the panel went back to an earlier chat')
      assert.ok(await app.execute(`return !document.querySelector('.assistant-history__row--active')`), 'a listed chat is the active one')
    },
  },
  {
    name: 'a sentence selected by a drag past its line names only its own line to the assistant',
    async run(app) {
      const sentence = 'Wombats dig burrows at night.'
      const root = await seedProject(app, [{ relPath: 'main.tex', content: `\\documentclass{article}\n\\begin{document}\n${sentence}\nThey rest at noon.\n\\end{document}\n` }], 'Selected Lines')
      await openProject(app, root)
      const manuscript = '.keep-alive:not([hidden]) .wq-concat .cm-content[aria-label="Edit main.tex"]'
      await app.waitFor(`document.querySelector('${manuscript}')?.textContent.includes('Wombats dig')`, { what: 'main.tex in the continuous view', timeoutMs: 30000 })
      if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await clickAt(app, `document.querySelector('[aria-label="Open Fenk AI"]')`)
      const shownPanel = `.keep-alive:not([hidden]) ${panel}`
      await app.waitForSelector(`${shownPanel} textarea[aria-label="Message"]`)
      // What the panel tells the engine of the screen with each question.
      await app.execute(`window.__screens = []
        const sent = window.fetch
        window.fetch = (url, init) => {
          if (String(url).endsWith('/messages')) window.__screens.push(JSON.parse(init.body).appContext)
          return sent(url, init)
        }`)
      // Line boxes of lines 2 to 4 in the page: left, right and middle.
      const lines = await app.execute(`return [...document.querySelectorAll('${manuscript} .cm-line')].slice(1, 4).map((line) => {
        const range = document.createRange()
        range.selectNodeContents(line)
        const text = range.getBoundingClientRect(), box = line.getBoundingClientRect()
        return { left: text.left + 1, right: box.right - 8, middle: text.top + text.height / 2 }
      })`)
      const [second, third, fourth] = lines
      const drags = [
        ['from its start down to the start of the next line', [third.left, third.middle], [fourth.left, fourth.middle]],
        ['from past the end of the line above to past its own end', [second.right, second.middle], [third.right, third.middle]],
      ]
      for (const [how, from, to] of drags) {
        await xDrag(app, from, to)
        await app.waitFor(`document.getSelection().toString().includes(${JSON.stringify(sentence)})`, { what: `the sentence selected ${how}` })
        const asked = await app.execute('return window.__screens.length')
        await app.type(`${shownPanel} textarea[aria-label="Message"]`, 'Make the selected sentence more formal.\uE007')
        await app.waitFor(`window.__screens.length > ${asked}`, { what: `the question asked with the sentence selected ${how}` })
        const { selection } = (await app.execute('return window.__screens.at(-1)')).editor
        assert.deepEqual({ fromLine: selection.fromLine, toLine: selection.toLine, text: selection.text }, { fromLine: 3, toLine: 3, text: sentence }, how)
        await app.waitFor(`document.querySelector('${shownPanel} button[aria-label="Send"]')`, { what: 'the answer ended' })
      }
    },
  },
]
