// The Library's Common citations in the real window: two papers whose cited works came from a loopback catalogue
// share works; the view lists them, a DOI link goes to the desktop's browser, and "+ Save" adds a work to the library.
import assert from 'node:assert/strict'
import { startFakeCatalogue } from '../../renderer/e2e/support/fakeCatalogue.mjs'
import { engineCall, waitForEngine } from './engine_calls.mjs'

const catalogue = await startFakeCatalogue()
export const environment = catalogue.environment

const BIB = `
@article{alpha2020, title={Alpha Study}, author={Ng, Ana}, year={2020}, doi={10.1000/citing-a}}
@article{beta2021, title={Beta Study}, author={Ode, Ben}, year={2021}, doi={10.1000/citing-b}}
`

const rowTitles = `[...document.querySelectorAll('.common-citations__title')].map((t) => t.textContent)`
const row = (title) => `[...document.querySelectorAll('.common-citations__row')].find((r) => r.getAttribute('aria-label') === ${JSON.stringify(title)})`

// Marks the first `selector` match that reads `text`, so a CSS selector can reach it.
async function mark(app, selector, text, name) {
  const found = await app.execute(
    `const [selector, text, name] = arguments
     const element = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text)
     element?.setAttribute(name, '')
     return Boolean(element)`,
    selector, text, name)
  assert.ok(found, `no ${selector} reads ${text}`)
  return `[${name}]`
}

export const tests = [
  {
    name: 'works two papers cite are listed as common citations',
    async run(app) {
      const engine = await waitForEngine(app)
      await engineCall(engine, 'POST', '/v1/references/import', { content: BIB, format: 'bibtex' })
      const { references } = await engineCall(engine, 'GET', '/v1/references')
      for (const paper of references)
        await engineCall(engine, 'POST', `/v1/references/${encodeURIComponent(paper.paper_id)}/citations/fetch`)

      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.querySelectorAll('[role="option"]').length === 2`, { what: 'two rows in the Library' })
      await app.click(await mark(app, '.kit-side-row', 'Common citations', 'data-test-common'))
      await app.waitFor(`${rowTitles}.length === 2`, { what: 'two common citations' })
      assert.deepEqual(await app.execute(`return ${rowTitles}`), ['Shared work 2', 'Shared work 1'])
      assert.equal(
        await app.execute(`return ${row('Shared work 1')}.querySelector('.common-citations__badge').textContent`),
        'cited by 2 of your papers',
      )
    },
  },
  {
    name: 'a DOI link opens in the desktop browser and "+ Save" adds the work to the library',
    async run(app) {
      await app.execute(`${row('Shared work 1')}.querySelector('a').setAttribute('data-test-doi', '')`)
      const before = app.opened().length
      await app.click('[data-test-doi]')
      const deadline = Date.now() + 10000
      while (app.opened().length === before && Date.now() < deadline) await new Promise((done) => setTimeout(done, 50))
      assert.equal(app.opened().at(-1), 'https://doi.org/10.1000/w1')

      await app.execute(`${row('Shared work 1')}.querySelector('.common-citations__save').setAttribute('data-test-save', '')`)
      await app.click('[data-test-save]')
      await app.waitFor(`${row('Shared work 1')}.textContent.includes('in library ✓')`, { what: 'the saved mark' })
      const engine = await waitForEngine(app)
      const deadlineSaved = Date.now() + 10000
      for (;;) {
        const { references } = await engineCall(engine, 'GET', '/v1/references')
        if (references.some((paper) => paper.title === 'Shared work 1')) break
        assert.ok(Date.now() < deadlineSaved, 'the engine never stored the saved work')
        await new Promise((done) => setTimeout(done, 100))
      }
      await catalogue.close()
    },
  },
]
