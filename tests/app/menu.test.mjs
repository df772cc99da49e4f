// The menu bar's accelerators, pressed as real keys through the X server (WebDriver's own key actions go
// straight into the web view and would skip GTK): a key press that fires a menu item reaches the renderer as
// menu:command once, and the page does not also receive the key; Ctrl+1…5 do nothing while typing in a text field;
// a menu key pressed right after a burst of typing acts after the burst, not in the middle of it.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { appWindow, pressKeys } from './run.mjs'
import { openProject, seedProject } from './support/project.mjs'

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

export const tests = [
  {
    name: 'Ctrl+B and Ctrl+Alt+B send their menu commands once and never reach the page',
    async run(app) {
      await app.execute(`
        window.__menuSeen = []
        window.__keysSeen = []
        window.__FENK_HOST__.listen('menu:command', (id) => window.__menuSeen.push(id))
        window.addEventListener('keydown', (event) => window.__keysSeen.push(event.key), true)`)
      pressKeys(app, 'ctrl+b', 'ctrl+alt+b', 'x')
      await app.waitFor('window.__keysSeen.includes("x")', { what: 'the plain key' })
      await sleep(200)
      assert.deepEqual(await app.execute('return window.__menuSeen'), ['toggle-left-panel', 'toggle-right-panel'])
      assert.deepEqual(await app.execute('return window.__keysSeen.filter((key) => key.toLowerCase() === "b")'), [])
    },
  },
  {
    name: 'Ctrl+2 in the palette\'s search field leaves the section alone; outside a text field it opens the Library',
    async run(app) {
      const library = `document.querySelector('nav[aria-label="Sections"] button[aria-label="Library"]')`
      const search = `document.activeElement?.getAttribute('aria-label') === 'Search commands and your library'`
      await app.execute('window.__menuSeen = []')
      pressKeys(app, 'ctrl+k')
      await app.waitFor(search, { what: 'the palette search to take the focus' })
      // Keys reach the page in order: once the later "q" shows in the search, Ctrl+2 has been handled in full.
      pressKeys(app, 'ctrl+2', 'q')
      await app.waitFor(`${search} && document.activeElement.value === 'q'`, { what: 'the typed key' })
      await app.waitFor(`window.__menuSeen.includes('nav-references')`, { what: 'the menu command' })
      await sleep(200)
      assert.deepEqual(await app.execute('return window.__menuSeen'), ['command-palette', 'nav-references'])
      assert.equal(await app.execute(`return ${library}.getAttribute('aria-current')`), null)

      pressKeys(app, 'Escape')
      await app.waitFor(`!document.querySelector('[role="dialog"]')`, { what: 'the palette to close' })
      pressKeys(app, 'ctrl+2')
      await app.waitFor(`${library}.getAttribute('aria-current') === 'page'`, { what: 'the Library' })
    },
  },
  {
    name: 'Ctrl+K pressed right after a burst typed into the manuscript leaves the burst there and takes the keys after it',
    async run(app) {
      const DOC = '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n'
      const root = await seedProject(app, [{ relPath: 'main.tex', content: DOC }], 'Palette')
      await openProject(app, root)
      const shown = '.keep-alive:not([hidden])'
      const line = `[...document.querySelectorAll('${shown} .cm-line')].find((l) => l.textContent.startsWith('Quokkas smile.'))`
      await app.waitFor(line, { what: 'the manuscript' })
      await app.execute(`const view = document.querySelector('${shown} .cm-content[aria-label="Edit main.tex"]').cmTile.root.view
        view.dispatch({ selection: { anchor: view.state.doc.line(3).to } }); view.focus()
        window.__lastKeyUp = ''; addEventListener('keyup', (event) => (window.__lastKeyUp = event.key), true)`)
      // The web view hands the page one key at a time, while the menu key goes to the window at once.
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', ' They wave.',
        'key', '--delay', '15', 'ctrl+k', 'type', '--delay', '15', '--args', '1', 'wombat'])
      const search = `document.querySelector('input[aria-label="Search commands and your library"]')`
      await app.waitFor(`window.__lastKeyUp === 't' && ${search}`, { what: 'the keys typed and the palette' })
      assert.deepEqual(await app.execute(`return [${line}.textContent, ${search}.value]`), ['Quokkas smile. They wave.', 'wombat'])
      pressKeys(app, 'Escape')
    },
  },
]
