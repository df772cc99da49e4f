// The Library's table in the real window: references the engine imported show as rows of the virtualised list,
// a column sorts them, a click with Ctrl adds a second row to the selection, and back from another section the rows
// stand apart from the first frame.
import assert from 'node:assert/strict'
import { engineCall, waitForEngine } from './engine_calls.mjs'

const BIB = `
@article{turing1950, title={Computing Machinery and Intelligence}, author={Turing, Alan}, year={1950}, journal={Mind}}
@article{lovelace1843, title={Notes on the Analytical Engine}, author={Lovelace, Ada}, year={1843}, journal={Memoirs}}
@article{shannon1948, title={A Mathematical Theory of Communication}, author={Shannon, Claude}, year={1948}, journal={BSTJ}}
`

const rowTitles = `[...document.querySelectorAll('[role="option"] .library-table__title')].map((t) => t.textContent)`
const selectedTitles = `[...document.querySelectorAll('[role="option"][aria-selected="true"] .library-table__title')].map((t) => t.textContent)`

export const tests = [
  {
    name: 'imported references are rows of the Library table, sorted by a column header',
    async run(app) {
      const engine = await waitForEngine(app)
      const imported = await engineCall(engine, 'POST', '/v1/references/import', { content: BIB, format: 'auto' })
      assert.equal(imported.added, 3)

      await app.click('button[aria-label="Library"]')
      await app.waitFor(`${rowTitles}.length === 3`, { what: 'three rows in the Library table' })
      await app.click('button[aria-label="Sort by Year"]')
      await app.waitFor(`${rowTitles}[0] === 'Notes on the Analytical Engine'`, { what: 'the oldest paper first' })
      assert.deepEqual(await app.execute(`return ${rowTitles}`), [
        'Notes on the Analytical Engine',
        'A Mathematical Theory of Communication',
        'Computing Machinery and Intelligence',
      ])
    },
  },
  {
    name: 'a click selects a row and a Ctrl-click adds another',
    async run(app) {
      await app.execute(`document.querySelectorAll('[role="option"]').forEach((row) => {
        const title = row.querySelector('.library-table__title')?.textContent
        if (title === 'Notes on the Analytical Engine') row.setAttribute('data-test-first', '')
        if (title === 'Computing Machinery and Intelligence') row.setAttribute('data-test-third', '')
      })`)
      await app.click('[data-test-first]')
      const ctrl = { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE009' }] }
      const third = await app.execute(`return document.querySelector('[data-test-third]')`)
      const pointer = {
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: third, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
      }
      ctrl.actions.push({ type: 'pause' }, { type: 'pause' }, { type: 'keyUp', value: '\uE009' })
      await app.driver.request('POST', `${app.session}/actions`, { actions: [ctrl, pointer] })
      await app.waitFor(`${selectedTitles}.length === 2`, { what: 'two selected rows' })
      assert.deepEqual(await app.execute(`return ${selectedTitles}`), [
        'Notes on the Analytical Engine',
        'Computing Machinery and Intelligence',
      ])
    },
  },
  {
    name: 'back from another section, no row is drawn over another, from the first frame on',
    async run(app) {
      const table = `document.querySelector('.library-table')`
      await app.click('button[aria-label="Venues"]')
      await app.waitFor(`${table}?.clientHeight === 0`, { what: 'the Library hidden' })
      // Two frames hidden: the rows' sizes are observed while they are not drawn.
      await app.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))')
      // Every frame until ten have shown rows: the boxes of any two rows that overlap.
      await app.execute(`const watch = window.__rowsWatch = { frames: 0, overlaps: [] }
        const look = () => {
          const rows = [...document.querySelectorAll('[role="option"]')].filter((row) => row.checkVisibility())
            .map((row) => ({ title: row.querySelector('.library-table__title')?.textContent, box: row.getBoundingClientRect() }))
          if (rows.length > 0) watch.frames++
          for (const [i, a] of rows.entries())
            for (const b of rows.slice(i + 1))
              if (a.box.top < b.box.bottom && b.box.top < a.box.bottom)
                watch.overlaps.push(\`frame \${watch.frames}: "\${a.title}" at \${a.box.top} and "\${b.title}" at \${b.box.top}\`)
          if (watch.frames < 10) requestAnimationFrame(look)
        }
        requestAnimationFrame(look)`)
      await app.click('button[aria-label="Library"]')
      await app.waitFor('window.__rowsWatch.frames >= 10', { what: 'ten frames of the Library' })
      assert.deepEqual(await app.execute('return window.__rowsWatch.overlaps'), [])
      assert.equal((await app.execute(`return ${rowTitles}`)).length, 3)
      console.log(`     screenshot: ${await app.screenshot('library-back')}`)
    },
  },
]
