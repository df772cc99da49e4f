// Smaller things of the Library in the real window: RIS records keyed by their database's accession numbers get
// keys from author, year and title, and one titled only by its short title keeps that title; Escape with the
// column chooser open closes the chooser and keeps the selection; the row's context menu shows its items whole
// ("Add to manuscript bibliography" with its chevron), and Escape closes it first; a publisher's page from the file is "Open link", not "Read (OA)".
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { pressKeys } from './run.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const RIS = [
  'TY  - JOUR', 'ID  - 2020-30720-001', 'AU  - Garcia, Maria', 'TI  - Sleep and memory in adolescents', 'PY  - 2020',
  'UR  - http://www.jstor.org/stable/2334029', 'ER  - ',
  'TY  - JOUR', 'ID  - 2006713348', 'AU  - Okafor, Chidi', 'ST  - Malaria vaccines', 'PY  - 2006', 'ER  - ',
].join('\r\n') + '\r\n'

export function environment(env) {
  const folder = join(env.HOME, 'lists')
  mkdirSync(folder, { recursive: true })
  writeFileSync(join(folder, 'psycinfo.ris'), RIS)
  return { FENK_E2E_PICK_IMPORTS: join(folder, 'psycinfo.ris') }
}

const row = (title) => `[...document.querySelectorAll('[role="option"]')].find((r) => r.querySelector('.library-table__title')?.textContent === ${JSON.stringify(title)})`

export const tests = [
  {
    name: 'RIS records keyed by accession numbers get keys as BibTeX entries do, and a short title titles its record',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`document.querySelectorAll('[role="option"]').length === 2`, { what: 'two rows' })
      const { references } = await engineCall(engine, 'GET', '/v1/references?abstracts=none')
      assert.deepEqual(references.map((paper) => paper.citekey).sort(), ['garcia2020sleep', 'okafor2006malaria'])
      assert.ok(await app.execute(`return Boolean(${row('Malaria vaccines')})`))
    },
  },
  {
    name: 'Escape with the column chooser open closes the chooser and keeps the selection',
    async run(app) {
      await app.clickText('[role="option"] .library-table__title', 'Malaria vaccines')
      await app.waitFor(`${row('Malaria vaccines')}.getAttribute('aria-selected') === 'true'`, { what: 'the row selected' })
      await app.click('button[aria-label="Choose columns"]')
      await app.waitForSelector('[role="menu"][aria-label="Choose columns"]')
      pressKeys(app, 'Escape')
      await app.waitFor(`!document.querySelector('[role="menu"][aria-label="Choose columns"]')`, { what: 'the chooser closed' })
      assert.equal(await app.execute(`return ${row('Malaria vaccines')}.getAttribute('aria-selected')`), 'true')
      await app.screenshot('chooser-closed')
    },
  },
  {
    name: "the row's context menu shows its items whole",
    async run(app) {
      const target = await app.execute(`return ${row('Malaria vaccines')}`)
      await app.pointer([{ type: 'pointerMove', origin: target, x: 0, y: 0 }, { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }])
      await app.waitForSelector('[role="menu"][aria-label="Reference actions"]')
      await app.screenshot('context-menu')
      const cut = await app.execute(`return [...document.querySelectorAll('[aria-label="Reference actions"] .kit-menu-item__label')]
        .filter((label) => label.scrollWidth > label.clientWidth).map((label) => label.textContent)`)
      assert.deepEqual(cut, [])
      await app.click('.library-screen__count')
      await app.waitFor(`!document.querySelector('[aria-label="Reference actions"]')`, { what: 'the menu closed' })
    },
  },
  {
    name: 'Escape with the context menu open closes the menu and keeps the selection',
    async run(app) {
      const target = await app.execute(`return ${row('Malaria vaccines')}`)
      await app.pointer([{ type: 'pointerMove', origin: target, x: 0, y: 0 }, { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }])
      await app.waitForSelector('[role="menu"][aria-label="Reference actions"]')
      pressKeys(app, 'Escape')
      await app.waitFor(`!document.querySelector('[aria-label="Reference actions"]')`, { what: 'the menu closed by Escape' })
      assert.equal(await app.execute(`return ${row('Malaria vaccines')}.getAttribute('aria-selected')`), 'true')
      assert.ok(await app.execute(`return document.querySelector('.paper-detail__title')?.textContent.includes('Malaria vaccines') ?? false`))
      await app.screenshot('context-menu-escaped')
    },
  },
  {
    name: 'a publisher\'s page from the file is a link to open, not an open-access copy to read',
    async run(app) {
      await app.clickText('[role="option"] .library-table__title', 'Sleep and memory')
      await app.waitFor(`[...document.querySelectorAll('.paper-detail__actions a')].some((a) => a.textContent.trim() === 'Open link')`, { what: 'the link' })
      const links = await app.execute(`return [...document.querySelectorAll('.paper-detail__actions a')].map((a) => [a.textContent.trim(), a.getAttribute('href')])`)
      assert.deepEqual(links, [['Open link', 'http://www.jstor.org/stable/2334029']])
      await app.screenshot('open-link')
    },
  },
]
