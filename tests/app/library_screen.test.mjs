// The Library screen in the real window: a click on a row shows its details in the right panel's Detail tab,
// its Cite menu says when there is no manuscript to cite into, and the row's context menu deletes it after asking.
import assert from 'node:assert/strict'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { pressKeys } from './run.mjs'
import { clickAt } from './support/pointer.mjs'

const BIB = `
@article{turing1950, title={Computing Machinery and Intelligence}, author={Turing, Alan}, year={1950}, journal={Mind}}
@article{shannon1948, title={A Mathematical Theory of Communication}, author={Shannon, Claude}, year={1948}, journal={BSTJ}}
`

const rowCount = `document.querySelectorAll('[role="option"]').length`
const detailTitle = `document.querySelector('.paper-detail__title')?.textContent`
const activeTab = `[...document.querySelectorAll('.kit-tabs [aria-current="true"]')].map((tab) => tab.textContent)`

// Marks the first element matching `selector` whose text is `text`, so WebDriver can reach it by a selector.
async function mark(app, selector, text, name) {
  const found = await app.execute(
    `const [selector, text, name] = arguments
     const element = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text)
     element?.setAttribute('data-test-' + name, '')
     return Boolean(element)`,
    selector, text, name,
  )
  assert.ok(found, `no ${selector} reading "${text}"`)
  return `[data-test-${name}]`
}

export const tests = [
  {
    name: 'a selected row shows its details in the Detail tab',
    async run(app) {
      const engine = await waitForEngine(app)
      await engineCall(engine, 'POST', '/v1/references/import', { content: BIB, format: 'bibtex' })
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`${rowCount} === 2`, { what: 'two rows in the Library table' })

      await app.click(await mark(app, '[role="option"] .library-table__title', 'Computing Machinery and Intelligence', 'row'))
      await app.waitFor(`${detailTitle} === 'Computing Machinery and Intelligence'`, { what: 'the paper in the detail pane' })
      assert.ok((await app.execute(`return ${activeTab}`)).some((label) => label.includes('Detail')))
      await app.waitFor(`document.querySelector('.paper-detail__citekey')?.textContent.includes('turing1950')`, {
        what: 'the citation key resolved by the engine',
      })
      await app.screenshot('library-detail')
    },
  },
  {
    name: 'the Cite menu of a researcher without manuscripts shows its whole note, unclipped',
    async run(app) {
      const cite = `[...document.querySelectorAll('.paper-detail button')].find((b) => b.textContent.trim() === 'Cite')`
      await clickAt(app, cite, { what: 'the Cite button' })
      const menu = `document.querySelector('[role="menu"][aria-label="Add to manuscript bibliography"] .paper-detail__menu')`
      await app.waitFor(`${menu}?.textContent.includes('No manuscripts yet — create one in Plan.')`, { what: 'the empty list' })
      const box = await app.execute(`const menu = ${menu}; return { scroll: menu.scrollHeight, client: menu.clientHeight }`)
      assert.ok(box.scroll <= box.client, `the note is cut: ${JSON.stringify(box)}`)
      await app.screenshot('cite-menu-without-manuscripts')
      pressKeys(app, 'Escape')
      await app.waitFor(`!${menu}`, { what: 'the menu closed' })
    },
  },
  {
    name: "the row's context menu deletes the paper after asking",
    async run(app) {
      const row = await app.execute(`return document.querySelector('[data-test-row]')`)
      const rightClick = {
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: row, x: 0, y: 0 }, { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }],
      }
      await app.driver.request('POST', `${app.session}/actions`, { actions: [rightClick] })
      await app.driver.request('DELETE', `${app.session}/actions`)
      await app.waitForSelector('[role="menu"][aria-label="Reference actions"]')

      await app.click(await mark(app, '[role="menu"] [role="menuitem"]', 'Delete from library…', 'delete-item'))
      await app.waitFor(`document.body.textContent.includes('Delete this reference from the library?')`, {
        what: 'the confirmation',
      })
      await app.click(await mark(app, '[role="menu"] button', 'Delete', 'confirm'))

      await app.waitFor(`${rowCount} === 1`, { what: 'one row left' })
      await app.waitFor(`document.body.textContent.includes('Select a paper to see its details.')`, {
        what: 'an empty Detail tab',
      })
      const left = await engineCall(await waitForEngine(app), 'GET', '/v1/references')
      assert.deepEqual(left.references.map((paper) => paper.title), ['A Mathematical Theory of Communication'])
    },
  },
]
