// The Library's sort in a desktop session started under the C locale, with real X clicks on the column headers:
// titles still sort as a reader expects, case and accents ignored, not capitals first.
import assert from 'node:assert/strict'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { clickAt } from './support/pointer.mjs'

export const environment = { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' }

const BIB = `@article{a, title={Émile and the Ålesund fjords}, author={Zola, Émile}, year={1999}}
@article{b, title={apples}, author={Brown, Bea}, year={2010}}
@article{c, title={Bananas}, author={Adams, Cy}, year={2001}}
@article{d, title={cherries}, author={Émond, Dee}, year={2005}}
`

const rowTitles = `[...document.querySelectorAll('[role="option"] .library-table__title')].map((t) => t.textContent)`

export const tests = [
  {
    name: 'titles sort case and accents ignored under the C locale, both ways',
    async run(app) {
      const engine = await waitForEngine(app)
      await engineCall(engine, 'POST', '/v1/references/import', { content: BIB, format: 'bibtex' })
      await clickAt(app, `document.querySelector('button[aria-label="Library"]')`)
      await app.waitFor(`${rowTitles}.length === 4`, { what: 'four rows in the Library table' })
      const ascending = ['apples', 'Bananas', 'cherries', 'Émile and the Ålesund fjords']
      await clickAt(app, `document.querySelector('button[aria-label="Sort by Title"]')`)
      await app.waitFor(`document.querySelector('button[aria-label="Sort by Title"]')?.title === 'Sort by Title (descending)'`, { what: 'the title sort' })
      assert.deepEqual(await app.execute(`return ${rowTitles}`), ascending)
      await clickAt(app, `document.querySelector('button[aria-label="Sort by Title"]')`)
      await app.waitFor(`document.querySelector('button[aria-label="Sort by Title"]')?.title === 'Clear sorting'`, { what: 'the descending sort' })
      assert.deepEqual(await app.execute(`return ${rowTitles}`), [...ascending].reverse())
    },
  },
]
