// Files from outside the Latin alphabet, imported in the real window through the import dialog (the native picker
// scripted through FENK_E2E_PICK_IMPORTS): reference lists saved in GBK and in Windows-1251 without a word about their
// encoding read as their own text, and one too short to tell is refused by its name; PDFs whose fonts do not say
// which characters they show (Russian in Windows-1251 codes, Japanese glyph numbers, a gazette's codes read as
// Windows-1252 signs) are said to be unreadable in the tray, their row and the detail pane, and are named by their
// files rather than by their garbage; a PDF opening on a drop cap, a thesis whose TeX class filled in its document
// information and a thesis cover opening on its school's code get the titles and authors a reader sees.
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { chooseImportFiles } from './support/ui.mjs'

const fixtures = resolve(dirname(fileURLToPath(import.meta.url)), '../../engine/tests/fixtures')

const document = (preamble, body) =>
  `\\documentclass{article}\n${preamble}\n\\begin{document}\n\\thispagestyle{empty}\n${body}\n` +
  'This paper studies the matter at some length, in the words of its authors, with results that hold in general.\n\\end{document}\n'

// A scanned paper's producer, which says nothing worth taking, and a drop cap set larger than the title.
const SHANNON = document(
  '\\pdfinfo{/Producer (Acrobat Distiller 4.05 for Windows) /Creator (PScript5.dll)}',
  String.raw`\begin{center}{\Large A Mathematical Theory of Communication}\\[1ex]
By C. E. SHANNON\end{center}
\noindent{\fontsize{48}{48}\selectfont T}HE recent development of various methods of modulation.`,
)
// A thesis cover set in one size: the school's code and the classification first, the genre, the title, and the
// author on a labelled line.
const COVER = document(
  String.raw`\usepackage{fontspec}\setmainfont{WenQuanYi Micro Hei}`,
  String.raw`\noindent 学校代码：10022\\分类号：TP391\\密\quad 级：公开
\begin{center}硕士学位论文\\[3ex]基于知识图谱的电影推荐系统\\[3ex]作者姓名：刘长鑫\end{center}`,
)
// A thesis whose class set its title and author in the document information, over page 1's heading "摘 要".
const THESIS = document(
  String.raw`\usepackage{fontspec}\setmainfont{WenQuanYi Micro Hei}
\usepackage[pdftitle={基于深度学习的遥感图像分类方法研究},pdfauthor={张伟}]{hyperref}`,
  String.raw`\begin{center}{\huge 摘\quad 要}\end{center}
遥感图像分类是遥感领域的重要研究内容。`,
)

function latexPdf(folder, name, source, program) {
  writeFileSync(join(folder, `${name}.tex`), source)
  execFileSync(program, ['-interaction=nonstopmode', '-halt-on-error', `${name}.tex`], { cwd: folder, stdio: 'pipe', timeout: 120000 })
  return join(folder, `${name}.pdf`)
}

export function environment(env) {
  const folder = join(env.HOME, 'papers')
  mkdirSync(folder, { recursive: true })
  const picked = []
  const copy = (from, name) => {
    picked.push(join(folder, name))
    copyFileSync(from, picked.at(-1))
  }
  copy(join(fixtures, 'gbk.bib'), 'chinese.bib')
  copy(join(fixtures, 'windows-1251.bib'), 'russian.bib')
  // "凯撒" in GBK alone: two characters are too few to tell Chinese from Korean.
  writeFileSync(join(folder, 'short.bib'), Buffer.from([...Buffer.from('@misc{k, author={'), 0xbf, 0xad, 0xc8, 0xf6, ...Buffer.from('}}\n')]))
  picked.push(join(folder, 'short.bib'))
  copy(join(fixtures, 'garbled-cyrillic.pdf'), 'latex-guide.pdf')
  copy(join(fixtures, 'garbled-cid.pdf'), 'gazette.pdf')
  copy(join(fixtures, 'garbled-symbols.pdf'), 'kampo.pdf')
  picked.push(latexPdf(folder, 'cover', COVER, 'xelatex'))
  picked.push(latexPdf(folder, 'shannon1948', SHANNON, 'pdflatex'))
  picked.push(latexPdf(folder, 'thesis', THESIS, 'xelatex'))
  return { FENK_E2E_PICK_IMPORTS: picked.join('\n') }
}

const tray = '[aria-label="Import progress"]'
const traySummary = `(document.querySelector('${tray} .import-tray__summary')?.textContent ?? null)`
const trayLines = `Object.fromEntries([...document.querySelectorAll('${tray} .import-tray__task')].map((task) =>
  [task.querySelector('.import-tray__name').textContent, task.querySelector('.import-tray__detail')?.textContent ?? null]))`
const rowTitles = `[...document.querySelectorAll('[role="option"] .library-table__title')].map((t) => t.textContent)`
const UNREADABLE = 'The text of this PDF cannot be read: its fonts do not say which characters they show, so it cannot be searched'
// Latin-1 letters read from Cyrillic or Chinese bytes, and control codes.
const MOJIBAKE = /[\u0000-\u0008\u000e-\u001f\u0080-\u009f]|[ÀÁÂÃÄÅÈÉÊËÌÍÎÏÐÒÓÔÕÖ×ØÙÚÛÜÝÞàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ¿­]{2}/

export const tests = [
  {
    name: 'reference lists in GBK and Windows-1251 and PDFs without readable text or with a misleading page 1 import as a reader would name them',
    async run(app) {
      const engine = await waitForEngine(app)
      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.body.textContent.includes('This library is empty.')`, { what: 'the empty Library' })
      await chooseImportFiles(app)

      // The failure first, so a headline cut short still says it; the two garbled PDFs counted apart.
      await app.waitFor(`${traySummary}?.startsWith('1 failed')`, { timeoutMs: 90000, what: 'the tray at its end' })
      assert.equal(await app.execute(`return ${traySummary}`), '1 failed · 3 PDFs ready to search · 2 imported · 3 without searchable text')
      const lines = await app.execute(`return ${trayLines}`)
      assert.equal(lines['chinese.bib'], '1 added')
      assert.equal(lines['russian.bib'], '1 added')
      assert.match(lines['short.bib'], /^“short\.bib” is not text in UTF-8 \(line 1, column 18 is the first character that is not\), nor in an encoding its first line names or its bytes show/)
      for (const name of ['latex-guide.pdf', 'gazette.pdf', 'kampo.pdf']) assert.equal(lines[name], UNREADABLE, name)
      await app.screenshot('foreign-files-tray')

      const { references } = await engineCall(engine, 'GET', '/v1/references?abstracts=none')
      const byTitle = Object.fromEntries(references.map((paper) => [paper.title, paper]))
      const titles = Object.keys(byTitle)
      assert.deepEqual(byTitle['基于深度学习的图像识别研究']?.authors, ['凯撒', '王小明'], titles.join(' | '))
      assert.equal(byTitle['基于深度学习的图像识别研究'].venue, '计算机学报')
      assert.deepEqual(byTitle['Набор и вёрстка в системе LaTeX']?.authors, ['Сергей Михайлович Львовский'], titles.join(' | '))
      assert.deepEqual(byTitle['A Mathematical Theory of Communication']?.authors, ['C. E. SHANNON'], titles.join(' | '))
      assert.deepEqual(byTitle['基于深度学习的遥感图像分类方法研究']?.authors, ['张伟'], titles.join(' | '))
      assert.deepEqual(byTitle['基于知识图谱的电影推荐系统']?.authors, ['刘长鑫'], titles.join(' | '))
      for (const name of ['latex-guide', 'gazette', 'kampo']) assert.equal(byTitle[name]?.text_status, 'unreadable', titles.join(' | '))
      assert.equal(references.length, 8)

      // What the table shows: no mojibake, no signs of a one-byte encoding, no control code, no drop cap, heading or
      // school code for a title.
      await app.waitFor(`${rowTitles}.length === 8`, { what: 'eight rows' })
      const shown = await app.execute(`return document.querySelector('.library-table').textContent`)
      assert.doesNotMatch(shown, MOJIBAKE)
      assert.doesNotMatch(shown, /[™›Ÿ˜œ]/)
      for (const title of ['基于深度学习的图像识别研究', 'Набор и вёрстка в системе LaTeX', 'A Mathematical Theory of Communication', '基于深度学习的遥感图像分类方法研究'])
        assert.ok(shown.includes(title), `${title} in ${shown}`)
      assert.ok(!(await app.execute(`return ${rowTitles}`)).some((title) => title === 'T' || title.startsWith('摘') || title.startsWith('学校代码')))

      // The guide's row carries the mark, and its detail pane says why it cannot be searched.
      const guideRow = `[...document.querySelectorAll('[role="option"]')].find((row) => row.querySelector('.library-table__title')?.textContent === 'latex-guide')`
      assert.equal(await app.execute(`return ${guideRow}?.querySelector('.library-table__unsearchable')?.getAttribute('title') ?? null`), UNREADABLE)
      await app.execute(`${guideRow}.click(); return null`)
      await app.waitFor(`document.querySelector('.paper-detail__status--warning')?.textContent === ${JSON.stringify(UNREADABLE)}`, {
        what: 'the detail pane saying so',
      })
      await app.screenshot('foreign-files-detail')

      // Two more columns beside the open detail pane: they show within the table, which does not scroll sideways,
      // and the dates show whole.
      await app.execute(`document.querySelector('button[aria-label="Choose columns"]').click(); return null`)
      for (const label of ['Cited by', 'Added']) {
        await app.waitFor(`[...document.querySelectorAll('[role="menuitemcheckbox"]')].some((item) => item.textContent === '${label}')`, { what: label })
        await app.execute(`[...document.querySelectorAll('[role="menuitemcheckbox"]')].find((item) => item.textContent === '${label}').click(); return null`)
      }
      await app.execute(`document.querySelector('button[aria-label="Choose columns"]').click(); return null`)
      await app.waitFor(`document.querySelector('button[aria-label="Sort by Added"]') !== null`, { what: 'the Added column' })
      const widths = await app.execute(`const table = document.querySelector('.library-table')
        const right = (label) => document.querySelector('button[aria-label="' + label + '"]').getBoundingClientRect().right
        const cells = [...document.querySelectorAll('[role="option"] .library-table__cell')].filter((cell) => /\\d{4}$/.test(cell.textContent))
        return { sideways: table.scrollWidth - table.clientWidth, edge: table.getBoundingClientRect().right,
          added: right('Sort by Added'), chooser: right('Choose columns'),
          cut: cells.filter((cell) => cell.scrollWidth > cell.clientWidth + 1).length, dates: cells.length }`)
      assert.ok(widths.sideways <= 0 && widths.added <= widths.edge && widths.chooser <= widths.edge, JSON.stringify(widths))
      assert.ok(widths.dates >= 6 && widths.cut === 0, JSON.stringify(widths))
      await app.screenshot('foreign-files-columns')

      // The reader's search finds nothing in the guide either, and says why.
      await app.execute(`${guideRow}.querySelector('button[aria-label="Open the PDF"]').click(); return null`)
      await app.waitForSelector('input[aria-label="Search in document"]')
      await app.type('input[aria-label="Search in document"]', 'введение')
      await app.waitFor(`document.querySelector('[data-testid="pdf-search-count"]')?.textContent === 'text unreadable'`, {
        what: 'the reader saying its text cannot be read',
      })
      assert.equal(await app.execute(`return document.querySelector('[data-testid="pdf-search-count"]').title`), UNREADABLE)
      await app.screenshot('foreign-files-reader-search')
    },
  },
]
