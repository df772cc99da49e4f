// One work is one paper, in the real window. A researcher's list imported through the import dialog repeats a key
// for the same work written a little otherwise: the tray says the key appears twice and was merged, and the library
// has the work once. A paper's cited works come from a loopback catalogue: the pane says "in library" for the one
// the library holds without a DOI, and "+ Save" on a work the library got since the list came answers with that
// paper instead of adding a second copy.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startFakeCatalogue } from '../../renderer/e2e/support/fakeCatalogue.mjs'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const catalogue = await startFakeCatalogue()

// The citing paper has the catalogue's DOI; "Shared work 1" is in the list without one, its title set otherwise.
const LIST = String.raw`@article{citing2020, title={Citing Paper}, author={Ng, Ana}, year={2020}, doi={10.1000/citing-a}}
@article{dempster1977maximum,
  title={Maximum likelihood from incomplete data via the EM algorithm},
  author={Dempster, Arthur P and Laird, Nan M and Rubin, Donald B},
  journal={Journal of the Royal Statistical Society: Series B}, volume={39}, number={1}, pages={1--22}, year={1977}}
@misc{author2001shared, title={{SHARED} Work 1}, author={Author 1}, year={2001}}
@article{dempster1977maximum,
  title={Maximum likelihood from incomplete data via the {EM} algorithm},
  author={Dempster, Arthur P and Laird, Nan M and Rubin, Donald B},
  journal={Journal of the Royal Statistical Society. Series B}, volume={39}, number={1}, pages={1--38}, year={1977},
  doi={10.1111/j.2517-6161.1977.tb01600.x}}
`

export function environment(env) {
  const folder = join(env.HOME, 'lists')
  mkdirSync(folder, { recursive: true })
  writeFileSync(join(folder, 'researcher.bib'), LIST)
  return { ...catalogue.environment, FENK_E2E_PICK_IMPORTS: join(folder, 'researcher.bib') }
}

const tray = '[aria-label="Import progress"]'
const traySummary = `(document.querySelector('${tray} .import-tray__summary')?.textContent ?? null)`
const citedRow = (title) =>
  `[...document.querySelectorAll('.paper-detail__cited-row')].find((row) => row.querySelector('.paper-detail__cited-title').textContent === ${JSON.stringify(title)})`

async function papers(engine) {
  return (await engineCall(engine, 'GET', '/v1/references?abstracts=none')).references
}

export const tests = [
  {
    name: 'a key the file repeats is one paper, and the tray says it appears twice and was merged',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)
      await app.waitFor(`${traySummary} === 'Imported 1'`, { timeoutMs: 60000, what: 'the list imported' })
      const row = await app.execute(`return document.querySelector('${tray} .import-tray__task').textContent`)
      assert.match(row, /3 added · 1 merged/)
      assert.match(row, /dempster1977maximum appears twice in the file: merged/)
      assert.doesNotMatch(row, /another paper's key/)
      await app.screenshot('repeated-key-tray')

      const library = await papers(engine)
      assert.deepEqual(library.map((paper) => paper.citekey).sort(), ['author2001shared', 'citing2020', 'dempster1977maximum'])
      const dempster = library.find((paper) => paper.citekey === 'dempster1977maximum')
      assert.equal(dempster.doi, '10.1111/j.2517-6161.1977.tb01600.x') // The second entry's field, kept.
      await app.waitFor(`document.querySelectorAll('[role="option"]').length === 3`, { what: 'three rows in the table' })
    },
  },
  {
    name: 'the cited references say "in library" for a work the library holds, and saving one adds no copy',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.clickText('[role="option"] .library-table__title', 'Citing Paper')
      await app.clickText('.paper-detail__cited-head', 'Cited references')
      await app.waitFor(`${citedRow('Shared work 2')}?.textContent.includes('+ Save') ?? false`, { what: 'the cited works' })
      assert.match(await app.execute(`return ${citedRow('Shared work 1')}.textContent`), /in library ✓/)
      assert.equal(await app.execute(`return ${citedRow('Shared work 1')}.querySelector('.paper-detail__save')`), null)

      // The library gets "Shared work 2" from another list while the pane shows the works: no DOI, the same work.
      await engineCall(engine, 'POST', '/v1/references/import', {
        content: '@misc{author2002shared, title={Shared work 2}, author={Author 2}, year={2002}}',
        format: 'bibtex',
      })
      const before = (await papers(engine)).length
      await app.execute(`${citedRow('Shared work 2')}.querySelector('.paper-detail__save').setAttribute('data-test-save', '')`)
      await app.click('[data-test-save]')
      await app.waitFor(`${citedRow('Shared work 2')}.textContent.includes('in library ✓')`, { what: 'the save answered' })
      await app.screenshot('cited-in-library')
      const after = await papers(engine)
      assert.equal(after.length, before)
      assert.equal(after.filter((paper) => paper.title === 'Shared work 2').length, 1)
      await catalogue.close()
    },
  },
]
