// Keys typed in a burst right before a click in the Library, in the real window: a collection named so right before
// a click into the search field keeps the whole name, none of it searched for, and a DOI typed so right before Add
// is clicked in the empty Library is looked up whole, against catalogues on loopback.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:http'
import { appWindow } from './run.mjs'
import { pageOrigin, screenPoint } from './support/pointer.mjs'
import { busyLoops } from './support/typing.mjs'

const DOI = '10.5555/burrowing.wombats.2024'
const TITLE = 'Seasonal burrowing of the southern hairy-nosed wombat'

// Crossref knows the one work; OpenAlex knows none. The DOIs asked for are kept.
const asked = []
const catalogues = createServer((request, response) => {
  const crossref = /^\/crossref\/works\/(.+)$/.exec(request.url)
  if (crossref) asked.push(decodeURIComponent(crossref[1]))
  const known = crossref && decodeURIComponent(crossref[1]).toLowerCase() === DOI
  response.writeHead(known ? 200 : 404, { 'Content-Type': 'application/json' })
  response.end(known ? JSON.stringify({ message: { title: [TITLE], author: [{ given: 'Ada', family: 'Keeper' }], issued: { 'date-parts': [[2024]] } } }) : '{}')
})
await new Promise((done) => catalogues.listen(0, '127.0.0.1', done))
catalogues.unref()
const base = `http://127.0.0.1:${catalogues.address().port}`

export const environment = () => ({
  FENK_ENABLE_NETWORK_CATALOGS: '1',
  FENK_ENGINE_CROSSREF_URL: `${base}/crossref`,
  FENK_ENGINE_OPENALEX_URL: `${base}/openalex`,
})

// Counts the characters typed from now on.
const countKeys = `if (!window.__countingKeys) addEventListener('keydown', (event) => event.key.length === 1 && window.__keyCount++, true)
  window.__countingKeys = true
  window.__keyCount = 0`

export const tests = [
  // A page busy for a moment (a long render, a garbage collection) handles the click long after the keys before it,
  // and a slow one takes seconds over the keys that come after the click, or over one of them: the click still waits
  // for every key typed before it. A stall four keys before the end lets the keys behind it queue up, so the click overtakes them.
  ...[
    ['on a busy machine', 'Burrowing marsupials of the south', { loops: 8 }],
    ['on a page busy for 1.5 s at the click', 'Marsupial burrows of the north', { keys: { 4: 500 }, press: 1500 }],
    ['on a page that takes 0.25 s over each key', 'Wombat warrens of the east', { keys: { each: 250 } }],
    ['on a page that takes 3.5 s over a key that comes after the click', 'Quoll dens of the west', { keys: { 4: 500, 1: 3500 } }],
  ].map(([when, name, load]) => ({
    name: `a collection named in a burst right before a click into the search field keeps the whole name, ${when}`,
    async run(app) {
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await app.execute(`document.querySelector('[aria-label="New collection"]').click()`)
      const field = `document.querySelector('input[aria-label="Collection name"]')`
      await app.waitFor(`document.activeElement === ${field}`, { what: 'the collection name field focused' })
      await app.execute(countKeys)
      // Busy on the key that leaves n keys of the name to come for `keys[n]` ms (or `keys.each`), and at the press.
      await app.execute(`const busy = (ms) => { for (const until = performance.now() + ms; performance.now() < until; ); }
        window.__stalls?.abort()
        window.__stalls = new AbortController()
        const keys = arguments[0], press = arguments[1], length = arguments[2]
        addEventListener('keydown', () => busy(keys[length - window.__keyCount] ?? keys.each ?? 0), { capture: true, signal: window.__stalls.signal })
        addEventListener('pointerdown', () => busy(press), { capture: true, signal: window.__stalls.signal })`, load.keys ?? {}, load.press ?? 0, name.length)
      const search = `document.querySelector('input[placeholder^="Search your library"]')`
      const [x, y] = await screenPoint(app, await pageOrigin(app), search)
      const stopLoad = busyLoops(load.loops ?? 0)
      try {
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', name, 'mousemove', String(x), String(y), 'click', '1'])
        await app.waitFor(`window.__keyCount === ${name.length} && !${field}`, { what: 'the keys handled and the field closed' })
      } finally {
        stopLoad()
        await app.execute(`window.__stalls.abort()`)
      }
      const names = `[...document.querySelectorAll('.library-collections__name')].map((e) => e.textContent)`
      await app.waitFor(`${names}.includes(${JSON.stringify(name)})`, { what: 'the collection listed' }).catch(async (error) => {
        throw new Error(`${error.message}: listed ${JSON.stringify(await app.execute(`return ${names}`))}, searched for ${JSON.stringify(await app.execute(`return ${search}.value`))}`)
      })
      assert.equal(await app.execute(`return ${search}.value`), '')
    },
  })),
  {
    name: 'a DOI typed in a burst right before Add is clicked is looked up whole',
    async run(app) {
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await app.execute(`[...document.querySelectorAll('.library-empty__way')].find((b) => b.textContent.includes('Add a paper by DOI')).click()`)
      const field = `document.querySelector('.library-empty__doi input[aria-label="DOI"]')`
      await app.waitFor(field, { what: 'the DOI field' })
      await app.execute(`${field}.focus()`)
      await app.execute(countKeys)
      // The first key enables Add; then the rest of the burst and the click at once, as one run of X input.
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', DOI[0]])
      const add = `[...document.querySelectorAll('.library-empty__doi button')].find((b) => b.textContent.trim() === 'Add')`
      await app.waitFor(`!${add}.disabled`, { what: 'Add enabled' })
      const [x, y] = await screenPoint(app, await pageOrigin(app), add)
      const stopLoad = busyLoops(8)
      try {
        execFileSync('xdotool', ['type', '--delay', '15', '--args', '1', DOI.slice(1), 'mousemove', String(x), String(y), 'click', '1'])
        await app.waitFor(`window.__keyCount === ${DOI.length}`, { what: 'the keys handled' })
      } finally {
        stopLoad()
      }
      await app.waitFor(`[...document.querySelectorAll('.library-table__title')].some((title) => title.textContent === ${JSON.stringify(TITLE)})`, { what: 'the paper in the Library' }).catch((error) => {
        throw new Error(`${error.message}: Crossref was asked for ${JSON.stringify(asked)}`)
      })
      assert.deepEqual(asked, [DOI])
    },
  },
]
