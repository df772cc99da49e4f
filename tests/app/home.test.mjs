// The home screen in the real window: the rail and the cards show on a fresh start, "Add manuscript" offers its
// actions, Ctrl+K pressed as a real X key opens the command palette once, and Escape closes it. A feedback message
// typed in a burst right before Send is clicked is sent whole, and a remote folder typed so right before Connect stays
// whole.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:http'
import { appWindow, colourCount, pressKeys, typeKeys } from './run.mjs'
import { pageOrigin, screenPoint } from './support/pointer.mjs'
import { busyLoops } from './support/typing.mjs'

const palette = '[role="dialog"][aria-label="Command palette"]'
const addCard = `[...document.querySelectorAll('button')].find((button) => button.textContent.startsWith('Add manuscript'))`

// A feedback service on loopback that keeps what it is sent.
async function feedbackService() {
  const received = []
  const server = createServer((request, response) => {
    let body = ''
    request.on('data', (chunk) => (body += chunk))
    request.on('end', () => {
      if (request.method === 'POST') received.push(JSON.parse(body))
      response.writeHead(request.method === 'POST' ? 200 : 204, {
        'Access-Control-Allow-Origin': '*',
        'Access-Control-Allow-Headers': 'Content-Type',
        'Content-Type': 'application/json',
      })
      response.end(request.method === 'POST' ? '{}' : '')
    })
  })
  await new Promise((done) => server.listen(0, '127.0.0.1', done))
  return { host: `http://127.0.0.1:${server.address().port}`, received, close: () => server.close() }
}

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
  {
    name: 'a feedback message typed in a burst right before Send is clicked is sent whole',
    async run(app) {
      const service = await feedbackService()
      try {
        await app.execute(`localStorage.setItem('fenk.feedbackHost', ${JSON.stringify(service.host)})`)
        await app.reload('button[aria-label="Profile"]')
        await app.click('button[aria-label="Profile"]')
        const item = `[...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.trim() === 'Send feedback')`
        await app.waitFor(item, { what: 'Send feedback in the profile menu' })
        await app.execute(`${item}.click()`)
        const dialog = `document.querySelector('[role="dialog"][aria-label="Contact Fenk"]')`
        const field = (label) => `${dialog}.querySelector('[aria-label="${label}"]')`
        await app.waitFor(`document.activeElement === ${field('Message')}`, { what: 'the message field focused' })
        await app.execute(`${field('Your email')}.focus()`)
        const email = 'keeper@wombats.example'
        typeKeys(app, email)
        await app.waitFor(`${field('Your email')}.value === ${JSON.stringify(email)}`, { what: 'the address typed' })
        await app.execute(`${field('Message')}.focus()`)
        const message = 'The burrow map loses its labels after a reload'
        const send = `[...${dialog}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Send')`
        const [x, y] = await screenPoint(app, await pageOrigin(app), send)
        const stopLoad = busyLoops(8)
        try {
          execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', message, 'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`[...document.querySelectorAll('.feedback__thanks-title')].length > 0 || ${dialog}?.querySelector('[role="alert"], .feedback__error')`, { what: 'the message sent or refused' })
        } finally {
          stopLoad()
        }
        assert.deepEqual(service.received.map((sent) => sent.message), [message])
      } finally {
        service.close()
        await app.execute(`localStorage.removeItem('fenk.feedbackHost')`)
      }
    },
  },
  {
    name: 'a remote folder typed in a burst right before Connect is clicked stays whole in its field',
    async run(app) {
      await app.execute(`${addCard}.click()`)
      const item = `[...document.querySelectorAll('[role="menu"][aria-label="Add manuscript"] [role="menuitem"]')].find((e) => e.textContent.includes('Connect via SSH'))`
      await app.waitFor(item, { what: 'Connect via SSH in the menu' })
      await app.execute(`${item}.click()`)
      const dialog = `document.querySelector('[role="dialog"][aria-label="Connect via SSH"]')`
      const field = (n) => `${dialog}.querySelectorAll('input')[${n}]`
      await app.waitFor(`document.activeElement === ${field(0)}`, { what: 'the host field focused' })
      typeKeys(app, 'w')
      await app.waitFor(`${field(0)}.value === 'w'`, { what: 'the host typed' })
      await app.execute(`${field(1)}.focus()`)
      typeKeys(app, '/')
      const connect = `[...${dialog}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Connect')`
      await app.waitFor(`!${connect}.disabled`, { what: 'Connect enabled' })
      const folder = 'home/keeper/papers/burrowing-wombats'
      await app.execute(`window.__keyCount = 0; addEventListener('keydown', (event) => event.key.length === 1 && window.__keyCount++, true)`)
      const [x, y] = await screenPoint(app, await pageOrigin(app), connect)
      const stopLoad = busyLoops(8)
      try {
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', folder, 'mousemove', String(x), String(y), 'click', '1'])
        await app.waitFor(`window.__keyCount === ${folder.length} && ${dialog}.querySelector('[role="alert"]')`, { what: 'the keys handled and the connection refused' })
      } finally {
        stopLoad()
      }
      assert.equal(await app.execute(`return ${field(1)}.value`), '/' + folder)
    },
  },
]
