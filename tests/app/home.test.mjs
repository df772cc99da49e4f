// The home screen in the real window: the rail and the cards show on a fresh start, "Add manuscript" offers its
// actions, Ctrl+K pressed as a real X key opens the command palette once, and Escape closes it.
import assert from 'node:assert/strict'
import { colourCount, pressKeys } from './run.mjs'

const palette = '[role="dialog"][aria-label="Command palette"]'
const addCard = `[...document.querySelectorAll('button')].find((button) => button.textContent.startsWith('Add manuscript'))`

export const tests = [
  {
    name: 'a fresh start shows the home screen with the rail and a painted window',
    async run(app) {
      await app.waitForSelector('nav[aria-label="Sections"]')
      const rail = await app.execute(`return [...document.querySelectorAll('nav[aria-label="Sections"] button')].map((button) => button.getAttribute('aria-label'))`)
      for (const label of ['Plan', 'Library', 'Venues', 'Add manuscript']) assert.ok(rail.includes(label), `the rail has no ${label}: ${rail}`)
      await app.waitFor(addCard, { what: 'the Add manuscript card' })
      assert.equal(await app.execute(`return document.querySelector('h1')?.textContent`), 'Fenk')
      for (const card of ['Open Plan', 'Open Library', 'Open Venues'])
        assert.ok(await app.execute(`return [...document.querySelectorAll('button')].some((button) => button.getAttribute('aria-label') === '${card}')`), card)
      const screenshot = await app.screenshot('home')
      assert.ok(colourCount(screenshot) > 16, `${screenshot} is blank`)
    },
  },
  {
    name: 'the Add manuscript card opens a menu with New manuscript, Open manuscript and Connect via SSH, and Escape closes it',
    async run(app) {
      await app.execute(`${addCard}.setAttribute('data-test-add-card', '')`)
      await app.click('[data-test-add-card]')
      await app.waitForSelector('[role="menu"][aria-label="Add manuscript"]')
      const items = await app.execute(`return [...document.querySelectorAll('[role="menu"][aria-label="Add manuscript"] [role="menuitem"] .add-manuscript__title')].map((title) => title.textContent)`)
      assert.deepEqual(items, ['New manuscript', 'Open manuscript', 'Connect via SSH'])
      assert.equal(await app.execute(`return document.querySelector('[data-test-add-card]').getAttribute('aria-expanded')`), 'true')
      pressKeys(app, 'Escape')
      await app.waitFor(`!document.querySelector('[role="menu"]')`, { what: 'the menu to close' })
    },
  },
  {
    name: 'Ctrl+K opens the command palette once with its search focused, and Escape closes it',
    async run(app) {
      await app.execute(`
        window.__menuSeen = []
        window.__FENK_HOST__.listen('menu:command', (id) => window.__menuSeen.push(id))`)
      pressKeys(app, 'ctrl+k')
      await app.waitForSelector(palette)
      // Keys reach the page in order: once a later "q" shows in the search, Ctrl+K has been handled in full there.
      pressKeys(app, 'q')
      await app.waitFor(`document.activeElement?.getAttribute('aria-label') === 'Search commands and your library' && document.activeElement.value === 'q'`, {
        what: 'the palette search holding the typed key',
      })
      assert.equal(await app.execute(`return document.querySelectorAll('${palette}').length`), 1)
      assert.deepEqual(await app.execute('return window.__menuSeen'), ['command-palette'])
      pressKeys(app, 'Escape')
      await app.waitFor(`!document.querySelector('${palette}')`, { what: 'the palette to close' })
      assert.ok(await app.execute(`return Boolean(${addCard})`), 'the home screen is gone')
      assert.deepEqual(await app.execute('return window.__menuSeen'), ['command-palette'])
    },
  },
]
