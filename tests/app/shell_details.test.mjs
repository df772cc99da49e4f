// What a new user meets around the edges of the window: the native pickers say what they are for (a review's PDF
// is not an import, opening a manuscript names itself), the erase panel names everything it destroys before
// DELETE is typed, and the rail's "Add manuscript" tooltip goes with the menu its button opened. Keys typed in the
// manuscript right before a section, another manuscript in the rail or a reader tab is clicked land where they were
// typed, in order. The arrow keys on the focused reader tab go to the others, which Tab skips.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { basename, join } from 'node:path'
import { appWindow, pressKeys } from './run.mjs'
import { clickAt, pageOrigin, screenPoint } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'

const settings = '[role="dialog"][aria-label="Settings"]'
const buttonByText = (scope, text) => `[...document.querySelectorAll('${scope} button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`
const xdotool = (...args) => execFileSync('xdotool', args, { timeout: 15000 }).toString().trim()

// Waits for the app's native dialog titled `title`, then closes it as a user would, with Escape.
async function dialogTitled(title) {
  const [dialog] = xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`).split('\n')
  assert.ok(dialog, `no dialog titled ${title}`)
  xdotool('windowfocus', '--sync', dialog)
  xdotool('key', '--clearmodifiers', 'Escape')
  const deadline = Date.now() + 15000
  const open = () => {
    try {
      return xdotool('search', '--onlyvisible', '--name', `^${title}$`) !== ''
    } catch {
      return false // xdotool finds nothing: it exits with a failure.
    }
  }
  while (open()) {
    if (Date.now() > deadline) throw new Error(`the dialog "${title}" stayed open`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

export const tests = [
  {
    name: "a review's Choose PDF and Open manuscript open pickers titled for what they do",
    async run(app) {
      await app.click('button[aria-label="Reviews"]')
      await app.clickText('button', 'New review')
      await app.waitForSelector('[role="dialog"][aria-label="New review"]')
      // Clicked from the page: the driver's own wait for a click does not outlast a dialog.
      await app.execute(`${buttonByText('[role="dialog"][aria-label="New review"]', 'Choose PDF')}.click()`)
      await dialogTitled('Choose the submission’s PDF')
      await app.waitFor(`document.querySelector('[role="dialog"][aria-label="New review"]')?.textContent.includes('Optional')`, {
        what: 'the review dialog without a file',
      })
      await app.execute(`${buttonByText('[role="dialog"][aria-label="New review"]', 'Cancel')}.click()`)

      await app.execute(`document.querySelector('.rail button[aria-label="Add manuscript"]').click()`)
      await app.waitForSelector('[role="menu"][aria-label="Add manuscript"]')
      await app.execute(`[...document.querySelectorAll('[role="menu"][aria-label="Add manuscript"] [role="menuitem"]')]
        .find((item) => item.textContent.includes('Open manuscript')).click()`)
      await dialogTitled('Open manuscript folder')
    },
  },
  {
    name: 'the erase panel names everything it erases: highlights and notes on PDFs, deadlines, statuses, venues, reviews, conversations, name, settings, categories and the Plan',
    async run(app) {
      await app.click('button[aria-label="Profile"]')
      await app.waitForSelector('[role="dialog"][aria-label="Profile"] [role="menuitem"]')
      await app.execute(`[...document.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent === 'Settings').click()`)
      await app.waitForSelector(settings)
      await app.execute(`${buttonByText(settings, 'Delete all local data')}.click()`)
      await app.waitForSelector(`${settings} input[aria-label="Type DELETE to confirm"]`)
      const text = await app.execute(`return document.querySelector('${settings} .settings__erase').innerText`)
      assert.match(text, /This erases every reference, attached PDF with its highlights and notes, index, and manuscript link on this computer\. Type DELETE to confirm\./)
      for (const named of ['deadlines', 'statuses', 'target venues', 'every review with its notes', 'assistant’s conversations',
        'Your name', 'theme', 'status categories you added', 'tracked venues', 'Plan’s list of manuscripts'])
        assert.ok(text.includes(named), `the panel does not name ${named}: ${text}`)
      console.log(`     screenshot: ${await app.screenshot('erase-panel-text')}`)
      await app.execute(`${buttonByText(settings, 'Cancel')}.click()`)
    },
  },
  {
    name: 'the "Add manuscript" tooltip is gone once its menu opened, and stays gone over the dialog its menu opened',
    async run(app) {
      await app.reload('.rail button[aria-label="Add manuscript"]')
      const add = await app.execute(`return document.querySelector('.rail button[aria-label="Add manuscript"]')`)
      const centre = async (element) => app.execute(`const b = arguments[0].getBoundingClientRect(); return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)]`, element)
      const move = ([x, y]) => ({ type: 'pointerMove', origin: 'viewport', x, y, duration: 50 })
      await app.pointer([move([400, 300]), move(await centre(add))])
      await app.waitForSelector('[role="menu"][aria-label="Add manuscript"]')
      const item = await app.execute(`return [...document.querySelectorAll('[role="menu"][aria-label="Add manuscript"] [role="menuitem"]')].find((i) => i.textContent.includes('New manuscript'))`)
      await app.pointer([move(await centre(item)), { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }])
      await app.waitForSelector('[role="dialog"][aria-label="New manuscript"]')
      // The dialog and a tooltip brought back with the menu's closing come in one frame.
      console.log(`     screenshot: ${await app.screenshot('add-manuscript-dialog')}`)
      assert.deepEqual(await app.execute(`return [...document.querySelectorAll('[role="tooltip"]')].map((t) => t.textContent)`), [])
      await app.execute(`${buttonByText('[role="dialog"][aria-label="New manuscript"]', 'Cancel')}.click()`)
    },
  },
  {
    name: 'at 1024 × 768 and 150 %, with reader tabs open, a translated tab shows its flag and language and "Fenk AI" keeps to one line',
    async run(app) {
      await app.driver.request('POST', `${app.session}/window/rect`, { width: 1024, height: 768 })
      await app.execute('document.activeElement?.blur()')
      pressKeys(app, ...Array(5).fill('ctrl+equal'))
      await app.waitFor(`Math.round(parseFloat(document.documentElement.style.zoom) * 100) === 150`, { what: 'the interface at 150 %' })
      // Reader tabs, their PDFs missing (the tabs show all the same); the last a translation into Japanese.
      const open = (detail) => app.execute(`window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: arguments[0] }))`, detail)
      await open({ filePath: '/nowhere/a.pdf', title: 'Attention is all you need' })
      await open({ filePath: '/nowhere/b.pdf', title: 'Deep residual learning for image recognition' })
      await open({ filePath: '/nowhere/c.pdf', title: 'Deep learning for long scientific documents (ja)', translate: { lang: 'ja' } })
      const tab = `[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes('(ja)') || t.title.includes('(ja)'))`
      await app.waitFor(tab, { what: 'the translated tab' })
      console.log(`     screenshot: ${await app.screenshot('tabs-1024-150')}`)
      const lines = async (where) => {
        const count = await app.execute(`const text = document.createRange()
          text.selectNodeContents([...document.querySelectorAll('.tab-strip__assistant')].find((b) => b.offsetParent))
          return new Set([...text.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size`)
        assert.equal(count, 1, `${where}: the "Fenk AI" button takes ${count} lines`)
      }
      await lines('beside reader tabs')
      // The language stays in sight however the title is cut, and the flag is drawn, not a character the fonts lack.
      const shown = await app.execute(`const tab = ${tab}, language = [...tab.querySelectorAll('*')].find((e) => e.childElementCount === 0 && e.textContent.trim() === '(ja)')
        const box = language?.getBoundingClientRect(), end = tab.getBoundingClientRect().right
        return { language: Boolean(box && box.width > 0 && box.right <= end + 0.5), flag: Boolean(tab.querySelector('svg[aria-label="Japanese"], svg[data-flag="ja"]')) }`)
      assert.deepEqual(shown, { language: true, flag: true }, 'the translated tab')
      // A manuscript's workspace, its build and history buttons beside the assistant's.
      await openProject(app, await seedProject(app, [{ relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\nQuokkas.\n\\end{document}\n' }]))
      await app.waitFor(`[...document.querySelectorAll('button')].find((b) => b.offsetParent && b.textContent.trim() === 'Compile')`, { what: 'the workspace' })
      console.log(`     screenshot: ${await app.screenshot('workspace-1024-150')}`)
      await lines('in a workspace')
      pressKeys(app, ...Array(5).fill('ctrl+minus'))
      await app.driver.request('POST', `${app.session}/window/rect`, { width: 1280, height: 800 })
    },
  },
  {
    name: 'keys typed in the manuscript right before a section, another manuscript or a reader tab is clicked land where they were typed, in order',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: 'Hello.\n' }], 'Rail keys')
      const otherRoot = await seedProject(app, [{ relPath: 'main.tex', content: 'Other.\n' }], 'Rail other')
      await openProject(app, otherRoot)
      const other = basename(otherRoot)
      const open = (detail) => app.execute(`window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: arguments[0] }))`, detail)
      await open({ filePath: '/nowhere/koalas.pdf', title: 'Koala sleep' })
      const readerTab = `[...document.querySelectorAll('[role="tab"]')].find((t) => t.title === 'Koala sleep')`
      await app.waitFor(readerTab, { what: 'the reader tab' })
      const otherEntry = `document.querySelector('.rail__manuscript[aria-label="${other}"]')`
      const origin = await pageOrigin(app)
      let expected = 'Hello.\n'
      for (const [where, target, left] of [
        ['the rail', `document.querySelector('.rail button[aria-label="Reviews"]')`, `document.querySelector('.reviews-screen')?.checkVisibility()`],
        ['another manuscript', otherEntry, `${otherEntry}.getAttribute('aria-current') === 'true'`],
        ['a reader tab', readerTab, `${readerTab}.getAttribute('aria-selected') === 'true'`],
      ]) {
        await openProject(app, root)
        const editor = `document.querySelector('.keep-alive:not([hidden]) .cm-content[aria-label="Edit main.tex"]')`
        await app.waitFor(editor, { what: 'the editor' })
        await app.waitFor(target, { what: `${where} to click` })
        const [ex, ey] = await screenPoint(app, origin, editor)
        xdotool('windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(ex), String(ey), 'click', '1')
        await app.waitFor(`${editor}.contains(document.activeElement)`, { what: 'the editor focused' })
        await app.execute(`window.__railKeysView = ${editor}.cmTile.root.view`)
        pressKeys(app, 'ctrl+End')
        // A fast typist's burst and the click at once, as one run of X input.
        const burst = ` Koalas sleep most of the day, and the paper never says why (${where}).`
        const [x, y] = await screenPoint(app, origin, target)
        xdotool('type', '--delay', '5', '--args', '1', burst, 'mousemove', String(x), String(y), 'click', '1')
        await app.waitFor(left, { what: `${where} shown` })
        // The workspace is hidden now, its editor kept.
        const text = 'window.__railKeysView.state.doc.toString()'
        expected += burst
        await app.waitFor(`${text}.length >= ${expected.length}`, { what: 'every key in the manuscript' }).catch(() => {})
        assert.equal(await app.execute(`return ${text}`), expected, `leaving by ${where}`)
      }
    },
  },
  {
    name: 'the arrow keys, Home and End on the focused reader tab switch to the tab beside it, or the first or last',
    async run(app) {
      // Only these three tabs: the ends are theirs.
      await app.execute(`document.querySelectorAll('[role="tab"] button[aria-label^="Close"]').forEach((close) => close.click())`)
      await app.waitFor(`!document.querySelector('[role="tab"]')`, { what: 'the earlier tabs closed' })
      const open = (detail) => app.execute(`window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: arguments[0] }))`, detail)
      // Translations open pinned, so each stays as its own tab.
      const titles = ['Wombat burrows (de)', 'Wombat burrows (fr)', 'Wombat burrows (ja)']
      for (const [title, lang] of titles.map((title) => [title, title.slice(-3, -1)]))
        await open({ filePath: '/nowhere/wombats.pdf', title, translate: { lang } })
      const tab = (title) => `[...document.querySelectorAll('[role="tab"]')].find((t) => t.title === ${JSON.stringify(title)})`
      const shown = (title) => `${tab(title)}?.getAttribute('aria-selected') === 'true' && document.activeElement === ${tab(title)}`
      await clickAt(app, tab(titles[1]), { what: 'the middle tab' })
      await app.waitFor(`${tab(titles[1])}?.getAttribute('aria-selected') === 'true'`, { what: 'the middle tab selected' })
      await app.execute(`${tab(titles[1])}.focus()`)
      for (const [key, title] of [['Right', titles[2]], ['Right', titles[0]], ['Left', titles[2]], ['Home', titles[0]], ['End', titles[2]], ['Left', titles[1]]]) {
        pressKeys(app, key)
        await app.waitFor(shown(title), { what: `${key} to show and focus ${title}`, timeoutMs: 10000 })
      }
      for (const title of titles) await app.execute(`${tab(title)}?.querySelector('button[aria-label^="Close"]')?.click()`)
      await app.waitFor(`!document.querySelector('[role="tab"]')`, { what: 'the tabs closed' })
    },
  },
]
