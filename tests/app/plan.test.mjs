// The Plan in the real window: a manuscript made on disk shows in the deadline list, the heat map draws today's
// cell from its saved version read through the host (the history's first version is the project as it was found,
// not writing), and the status pill's menu changes the engine's record. With the assistant open, from 100 % to 150 %
// interface zoom and in a narrow window, the heat map, the scope chips, the titles, today's badge and the hover card
// keep out of each other's way, a status of the user's own reads whole, and the left list folds before the deadline
// list drops a column; the card keeps to its cell at 200 % too. A manuscript removed from the sidebar or the Plan
// while its workspace holds unsaved typing asks first: Cancel keeps the manuscript, its workspace and the typing. A
// name typed in a burst right before Create is clicked names the new manuscript whole, as a category typed right
// before Add names the category, and a category renamed right before a click outside the menu keeps the whole name.
// The New manuscript dialog names the folder Create makes, as the shell cleans the typed name.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { appWindow, pressKeys, typeKeys } from './run.mjs'
import { pageOrigin, screenPoint } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { busyLoops } from './support/typing.mjs'

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

async function call(app, command, args) {
  const answer = await app.invoke(command, args)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

const row = (title) =>
  `[...document.querySelectorAll('[aria-label="Deadlines"] [role="row"]')].find((row) => row.textContent.includes(${JSON.stringify(title)}))`
const todayCell = `[...document.querySelectorAll('.heatmap [role="img"]')].find((cell) => cell.getAttribute('aria-label').includes('· Today'))`

export const tests = [
  {
    name: 'a manuscript with a saved version shows in the Plan with today\'s activity, and its status changes from the pill',
    async run(app) {
      const engine = await waitForEngine(app)
      const { root } = await call(app, 'project_create', { name: 'Thesis' })
      await call(app, 'project_seed_files', { root, files: [{ relPath: 'main.tex', content: 'one\ntwo\n' }] })
      await call(app, 'project_save_version', { root, label: 'As found' })
      await call(app, 'project_write', { root, relPath: 'main.tex', content: 'one\ntwo\nthree\n' })
      await call(app, 'project_save_version', { root, label: 'First draft' })
      const record = await engineCall(engine, 'POST', '/v1/manuscripts', { title: 'Thesis', root, status: 'drafting' })

      // The record was made behind the app's back: a reload reads it the way a new start would.
      await app.reload('button[aria-label="Plan"]')
      await app.click('button[aria-label="Plan"]')
      await app.waitFor(row('Thesis'), { what: 'the manuscript in the deadline list' })
      await app.waitFor(`${todayCell}?.getAttribute('aria-label').includes('1 saved version. 1 file changed · +1 / -0')`, {
        what: "today's heat map cell counting the one version written",
      })

      await app.execute(`${row('Thesis')}.querySelector('[aria-label="Status: Drafting"]').setAttribute('data-test-pill', '')`)
      await app.click('[data-test-pill]')
      await app.waitForSelector('[role="menuitemradio"]')
      await app.execute(`[...document.querySelectorAll('[role="menuitemradio"]')].find((item) => item.textContent === 'Submitted').setAttribute('data-test-submitted', '')`)
      await app.click('[data-test-submitted]')
      await app.waitFor(`${row('Thesis')}.querySelector('[aria-label="Status: Submitted"]')`, { what: 'the pill showing Submitted' })
      const { manuscripts } = await engineCall(engine, 'GET', '/v1/manuscripts')
      assert.equal(manuscripts.find((m) => m.manuscript_id === record.manuscript_id).status, 'submitted')
      console.log(`     screenshot: ${await app.screenshot('plan')}`)
    },
  },
  {
    name: 'with the assistant open, at 100 % to 150 % zoom and at 1024 px, the Plan keeps its parts readable and apart',
    async run(app) {
      const engine = await waitForEngine(app)
      // In a status the user named, longer than those the app comes with.
      await app.execute(`localStorage.setItem('fenk.statusCategories', JSON.stringify([
        { id: 'drafting', label: 'Drafting', color: 'slate', order: 0, active: true },
        { id: 'submitted', label: 'Submitted', color: 'blue', order: 1, active: true },
        { id: 'revising', label: ${JSON.stringify(LONG_STATUS)}, color: 'amber', order: 2, active: true },
        { id: 'accepted', label: 'Accepted', color: 'green', order: 3, active: false },
        { id: 'published', label: 'Published', color: 'violet', order: 4, active: false }]))`)
      await engineCall(engine, 'POST', '/v1/manuscripts', { title: LONG_TITLE, root: null, status: 'revising' })
      await app.reload('button[aria-label="Plan"]')
      await app.click('button[aria-label="Plan"]')
      await app.waitFor(row(LONG_TITLE), { what: 'the second manuscript' })
      if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
      await app.waitForSelector('[aria-label="Hide Fenk AI"]')

      for (const { zoom, width } of [
        { zoom: 100, width: 1280 },
        { zoom: 130, width: 1280 },
        { zoom: 140, width: 1280 },
        { zoom: 150, width: 1280 },
        { zoom: 100, width: 1024 },
      ]) {
        const at = `${zoom} % at ${width} px`
        await app.driver.request('POST', `${app.session}/window/rect`, { width, height: 800 })
        await zoomTo(app, zoom)
        const seen = await app.execute(measure)
        console.log(`     screenshot: ${await app.screenshot(`plan-${zoom}-${width}`)}`)

        assert.ok(seen.squareGap > 0.5 && seen.rowGap > 0.5, `${at}: the heat map's squares touch (${seen.squareGap}, ${seen.rowGap} px apart)`)
        for (const [upper, lower] of seen.weekdays.slice(0, -1).map((label, i) => [label, seen.weekdays[i + 1]]))
          assert.ok(upper.bottom <= lower.top, `${at}: ${upper.text} overlaps ${lower.text}`)

        assert.equal(seen.chips.length, 6, `${at}: ${seen.chips.length} chips`)
        assert.ok(!seen.stripScrolls, `${at}: the chips scroll`)
        for (const chip of seen.chips)
          assert.ok(chip.left >= seen.scope.left && chip.right <= seen.scope.right && chip.right <= seen.manage.left,
            `${at}: the chip ${chip.text} is cut or under "Manage categories"`)

        assert.ok(!seen.venueShown || !seen.titleCut || seen.venueWidth <= 7 * seen.rem + 1,
          `${at}: the title is cut while the Venue column is ${seen.venueWidth} px wide`)
        assert.ok(!seen.statusShown || seen.status.whole <= seen.status.shown + 0.1,
          `${at}: the status pill reads ${seen.status.shown} px of "${seen.status.text}", ${seen.status.whole} px long`)
        assert.ok((seen.venueShown && seen.statusShown) || seen.leftFolded,
          `${at}: the list drops its ${seen.venueShown ? 'Status' : 'Venue'} column while the left list stays open`)

        // The grid opens scrolled to today: a month whose column begins left of the area is named whole or not at all.
        for (const month of seen.months)
          assert.ok(month.right <= seen.area.left || month.left >= seen.area.left - 0.5, `${at}: the month label ${month.text} is cut at the heat map's edge`)

        assert.ok(seen.badge, `${at}: no today badge`)
        assert.ok(seen.badge.left >= seen.today.right && seen.badge.right <= seen.heatmap.right,
          `${at}: the badge ${JSON.stringify(seen.badge)} is not right of today ${JSON.stringify(seen.today)} inside the heat map`)

        await checkHoverCard(app, at, `plan-${zoom}-${width}-card`)
      }
      // Where the card drifted furthest.
      await zoomTo(app, 200)
      await checkHoverCard(app, '200 % at 1024 px', 'plan-200-1024-card')
      // At 200 % the year no longer fits: scrolled back a few pixels at a time, as a touchpad does, no month is named
      // in part.
      const area = await app.execute(`return document.querySelector('.heatmap__area')`)
      const [ax, ay] = await centreOf(app, area)
      for (let step = 0; step < 12; step++) {
        await app.driver.request('POST', `${app.session}/actions`, { actions: [{ type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', x: ax, y: ay, deltaX: -23, deltaY: 0 }] }] })
        await app.driver.request('DELETE', `${app.session}/actions`)
        const { months, box } = await app.execute(monthLabels)
        for (const month of months)
          assert.ok(month.right <= box.left || month.left >= box.left - 0.5, `scrolled back ${step + 1} times: the month label ${month.text} is cut at the heat map's edge`)
      }

      await zoomTo(app, 100)
      await app.driver.request('POST', `${app.session}/window/rect`, { width: 1280, height: 800 })
    },
  },
  {
    name: 'removing a manuscript whose workspace holds unsaved typing asks first; Cancel keeps it all, Discard removes it',
    async run(app) {
      const engine = await waitForEngine(app)
      const intro = 'Wombats dig burrows.\n'
      const root = await seedProject(app, [
        { relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\n\\input{chapters/intro}\n\\end{document}\n' },
        { relPath: 'chapters/intro.tex', content: intro },
      ], 'Wombats')
      await openProject(app, root)
      const chapter = '.keep-alive:not([hidden]) .cm-content[aria-label="Edit chapters/intro.tex"]'
      await app.waitForSelector(chapter)
      await app.click(chapter)
      typeKeys(app, 'Typed words. ')
      await app.waitFor(`document.querySelector('.wq-concat-unsaved')?.textContent.includes('intro.tex')`, { what: 'the unsaved mark' })

      const origin = await pageOrigin(app)
      const clickAt = async (element, button = '1') => {
        const [x, y] = await screenPoint(app, origin, element)
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(x), String(y), 'click', button])
      }
      const question = `document.querySelector('[role="dialog"][aria-label="Discard unsaved changes to chapters/intro.tex?"]')`
      const answer = (label) => `[...${question}.querySelectorAll('button')].find((b) => b.textContent === ${JSON.stringify(label)})`
      const registered = async () => (await engineCall(engine, 'GET', '/v1/manuscripts')).manuscripts.some((m) => m.root === root)

      // The sidebar's menu: Remove from Workspace, then Cancel.
      await clickAt(`document.querySelector('.rail__manuscript[aria-label="Wombats"]')`, '3')
      const item = `[...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.trim() === 'Remove from Workspace')`
      await app.waitFor(item, { what: 'the Remove from Workspace item' })
      await clickAt(item)
      await app.waitFor(question, { what: 'the question about the unsaved typing' }).catch(async (error) => {
        throw new Error(`${error.message}: ${await app.screenshot('removed-without-asking')}`)
      })
      console.log(`     screenshot: ${await app.screenshot('remove-question')}`)
      await clickAt(answer('Cancel'))
      await app.waitFor(`!${question}`, { what: 'the question to close' })
      assert.ok(await app.execute(`return document.querySelector('${chapter}')?.textContent.includes('Typed words.')`), 'the typing is gone')
      assert.ok(await registered(), 'the manuscript was removed after Cancel')

      // The Plan's own remove button, then Remove and Discard.
      await app.click('button[aria-label="Plan"]')
      const planRow = `[...document.querySelectorAll('.plan-screen .kit-side-row')].find((row) => row.textContent.includes('Wombats'))`
      await app.waitFor(planRow, { what: 'the manuscript in the Plan' })
      await clickAt(planRow) // Its remove button shows under the pointer.
      await clickAt(`${planRow}.querySelector('[aria-label="Remove from Plan"]')`)
      const confirm = `[...document.querySelectorAll('[role="dialog"][aria-label="Remove this manuscript from the Plan?"] button')].find((b) => b.textContent === 'Remove')`
      await app.waitFor(confirm, { what: 'the Plan asking to remove' })
      await clickAt(confirm)
      await app.waitFor(question, { what: 'the question about the unsaved typing' })
      await clickAt(answer('Discard'))
      await app.waitFor(`!document.querySelector('.rail__manuscript[aria-label="Wombats"]')`, { what: 'the manuscript to leave the sidebar' })
      assert.ok(!(await registered()), 'the manuscript is still registered')
      assert.equal(readFileSync(join(root, 'chapters/intro.tex'), 'utf8'), intro)
    },
  },
  {
    name: 'a name typed in a burst right before Create is clicked names the new manuscript whole',
    async run(app) {
      await app.click('button[aria-label="Plan"]')
      await app.execute(`[...document.querySelectorAll('.plan-screen button')].find((b) => b.textContent.trim() === 'New manuscript').click()`)
      const dialog = '[role="dialog"][aria-label="New manuscript"]'
      await app.waitFor(`document.querySelector('${dialog} input')?.matches(':focus')`, { what: 'the name field focused' })
      const name = 'Seasonal burrowing of the southern hairy-nosed wombat'
      const create = `[...document.querySelectorAll('${dialog} button')].find((b) => b.textContent.trim() === 'Create')`
      const [x, y] = await screenPoint(app, await pageOrigin(app), create)
      // The burst and the click at once, as one run of X input.
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '5', '--args', '1', name, 'mousemove', String(x), String(y), 'click', '1'])
      await app.waitFor(`!document.querySelector('${dialog}')`, { what: 'the dialog to close' })
      const made = `[...document.querySelectorAll('.rail__manuscript')].map((entry) => entry.getAttribute('aria-label')).filter((title) => title.startsWith('Seasonal'))`
      await app.waitFor(`${made}.length > 0`, { what: 'the new manuscript in the rail' })
      assert.deepEqual(await app.execute(`return ${made}`), [name])
    },
  },
  {
    name: 'the New manuscript dialog names the folder Create makes of a name with characters no folder name takes',
    async run(app) {
      const dialog = '[role="dialog"][aria-label="New manuscript"]'
      const note = `document.querySelector('${dialog} .new-manuscript__note')?.textContent`
      const base = join(app.env.HOME, 'Manuscripts')
      for (const [typed, folder] of [['Burrows/tunnels: a survey?', 'Burrows tunnels a survey'], ['..', 'Untitled manuscript']]) {
        pressKeys(app, 'ctrl+n')
        await app.waitFor(`document.querySelector('${dialog} input')?.matches(':focus')`, { what: 'the name field focused' })
        typeKeys(app, typed)
        await app.waitFor(`document.querySelector('${dialog} input').value === ${JSON.stringify(typed)}`, { what: 'the name typed' })
        assert.equal(await app.execute(`return ${note}`), `Creates ${base}/${folder}`)
        pressKeys(app, 'Return')
        await app.waitFor(`!document.querySelector('${dialog}')`, { what: 'the dialog to close' })
        const entry = `document.querySelector('.rail__manuscript[aria-label=${JSON.stringify(folder)}]')`
        await app.waitFor(entry, { what: `${folder} in the rail` })
        assert.ok(existsSync(join(base, folder)), `${folder} made`)
        // The new workspace asks for its starting format; that is not what is checked here.
        pressKeys(app, 'Escape')
      }
    },
  },
  {
    name: 'a category typed in a burst right before Add is clicked is added whole, and no key presses the button',
    async run(app) {
      await manageCategories(app, 'Burrows')
      const field = `${categoryMenu}.querySelector('input[aria-label="New category name"]')`
      await app.execute(`${field}.focus()
        window.__keyTargets = []
        addEventListener('keydown', (event) => event.key.length === 1 && window.__keyTargets.push(event.target.getAttribute?.('aria-label') ?? event.target.className), true)`)
      const name = 'Waiting for the wombat survey'
      // The first key enables Add; then the rest of the burst and the click at once, as one run of X input.
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', name[0]])
      const add = `[...${categoryMenu}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Add')`
      await app.waitFor(`${field}.value === 'W' && !${add}.disabled`, { what: 'Add enabled' })
      const [x, y] = await screenPoint(app, await pageOrigin(app), add)
      execFileSync('xdotool', ['type', '--delay', '5', '--args', '1', name.slice(1), 'mousemove', String(x), String(y), 'click', '1'])
      const added = `[...${categoryMenu}.querySelectorAll('input[aria-label^="Rename W"]')].map((input) => input.value)`
      await app.waitFor(`window.__keyTargets.length === ${name.length} && ${added}.length > 0`, { what: 'the keys handled and the category added' })
      assert.deepEqual(await app.execute(`return ${added}`), [name])
      assert.deepEqual([...new Set(await app.execute('return window.__keyTargets'))], ['New category name'])
      assert.equal(await app.execute(`return ${field}.value`), '')
    },
  },
  {
    name: 'a category renamed in a burst right before a click outside the menu keeps the whole new name',
    async run(app) {
      await manageCategories(app, 'Setts')
      const field = `${categoryMenu}.querySelector('input[aria-label="Rename Submitted"]')`
      await app.execute(`${field}.focus(); ${field}.select()
        window.__keyCount = 0; addEventListener('keydown', (event) => event.key.length === 1 && window.__keyCount++, true)`)
      const name = 'Sent to the wombat journal'
      // Below the list, on nothing.
      const origin = await pageOrigin(app)
      const [left, bottom] = await app.execute(`const box = document.querySelector('.plan-centre').getBoundingClientRect(); return [box.left + box.width / 2, box.bottom - 12]`)
      const [x, y] = [Math.round(origin.x + left), Math.round(origin.y + bottom)]
      const stopLoad = busyLoops(8)
      try {
        execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'type', '--delay', '15', '--args', '1', name, 'mousemove', String(x), String(y), 'click', '1'])
        await app.waitFor(`window.__keyCount === ${name.length} && !${categoryMenu}`, { what: 'the keys handled and the menu closed' })
      } finally {
        stopLoad()
      }
      const stored = `JSON.parse(localStorage.getItem('fenk.statusCategories')).find((category) => category.id === 'submitted').label`
      await app.waitFor(`${stored} === ${JSON.stringify(name)}`, { what: 'the new name stored' }).catch(async (error) => {
        throw new Error(`${error.message}: the category is named ${JSON.stringify(await app.execute(`return ${stored}`))}`)
      })
    },
  },
]

const categoryMenu = `document.querySelector('[role="menu"][aria-label="Manage categories"]')`

/// Opens "Manage categories" over the Plan's list, with a manuscript `title` in it.
async function manageCategories(app, title) {
  const engine = await waitForEngine(app)
  const { root } = await call(app, 'project_create', { name: title })
  await engineCall(engine, 'POST', '/v1/manuscripts', { title, root, status: 'drafting' })
  await app.reload('button[aria-label="Plan"]')
  await app.click('button[aria-label="Plan"]')
  // The menu is not what is tested: a press the list's first render swallowed is made again.
  for (let tries = 1; ; tries++) {
    await app.click('.plan-screen button[aria-label="Manage categories"]')
    if (await app.waitFor(categoryMenu, { what: 'the categories', timeoutMs: 10000 }).then(() => true, () => false)) break
    assert.ok(tries < 3, `no categories after ${tries} presses: ${await app.screenshot('no-categories')}`)
  }
}

const LONG_TITLE = 'Sediment transport in braided rivers'
const LONG_STATUS = 'Revising for the journal'

// The card for a cell a few weeks back: centred on it, just above or below it (near the window's top), and no
// native tooltip beside it.
async function checkHoverCard(app, at, label) {
  const cell = await app.execute(`return document.querySelectorAll('.heatmap__cell')[${7 * 45 + 3}]`)
  await app.pointer([moveTo(await centreOf(app, cell))])
  await app.waitForSelector('.heatmap-card')
  const card = await app.execute(
    `const cell = arguments[0].getBoundingClientRect(), card = document.querySelector('.heatmap-card').getBoundingClientRect()
     return { dx: card.left + card.width / 2 - (cell.left + cell.width / 2),
       gap: card.top >= cell.bottom ? card.top - cell.bottom : cell.top - card.bottom,
       titled: Boolean(arguments[0].closest('[title]')), named: Boolean(arguments[0].querySelector('[role="img"][aria-label]')) }`,
    cell,
  )
  console.log(`     screenshot: ${await app.screenshot(label)}`)
  assert.ok(Math.abs(card.dx) < 2 && card.gap >= 0 && card.gap < 10, `${at}: the card is off its cell by ${card.dx} px across and ${card.gap} px away`)
  assert.ok(!card.titled && card.named, `${at}: the cell has a native tooltip, or no accessible name`)
  await app.pointer([moveTo([5, 5])])
}

// Steps the interface zoom with View → Zoom In / Out's keys, the focus away from any field.
async function zoomTo(app, percent) {
  const current = Math.round((parseFloat(await app.execute('return document.documentElement.style.zoom')) || 1) * 100)
  await app.execute('document.activeElement?.blur()')
  const steps = Math.abs(percent - current) / 10
  if (steps) pressKeys(app, ...Array(steps).fill(percent > current ? 'ctrl+equal' : 'ctrl+minus'))
  await app.waitFor(`Math.round((parseFloat(document.documentElement.style.zoom) || 1) * 100) === ${percent}`, { what: `the interface at ${percent} %` })
  // The panels slide to their new widths and the heat map measures its area after them: wait for it all to rest.
  const boxes = `return JSON.stringify(['.heatmap', '.heatmap__today', '.kit-side-panel--right'].map((s) => document.querySelector(s)?.getBoundingClientRect()))`
  for (let last = null, now = await app.execute(boxes); now !== last; await sleep(300), last = now, now = await app.execute(boxes));
}

// The heat map's month labels, each the box of its text, and the box of the area that shows them.
const monthLabels = `
  const area = document.querySelector('.heatmap__area'), a = area.getBoundingClientRect()
  const months = [...area.querySelectorAll('.heatmap__labels span')].filter((s) => s.textContent).map((s) => {
    const range = document.createRange(); range.selectNodeContents(s); const b = range.getBoundingClientRect()
    return { text: s.textContent, left: b.left, right: b.right }
  })
  return { months, box: { left: a.left, right: a.right } }`

// Where the Plan's parts are, every box from getBoundingClientRect, so all in one space.
const measure = `
  const box = (e) => { const b = e.getBoundingClientRect(); return { left: b.left, right: b.right, top: b.top, bottom: b.bottom } }
  const textBox = (e) => { const range = document.createRange(); range.selectNodeContents(e); return box(range) }
  const heatmap = document.querySelector('.heatmap')
  const squares = [...heatmap.querySelectorAll('.heatmap__square')]
  const weekdays = [...heatmap.querySelectorAll('.heatmap__gutter span')].filter((s) => s.textContent).map((s) => ({ text: s.textContent, ...textBox(s) }))
  const strip = document.querySelector('.plan-centre__scope .scope-chips__strip')
  const chips = [...strip.querySelectorAll('.scope-chip')].map((c) => ({ text: c.textContent, ...box(c) }))
  const manage = [...document.querySelectorAll('.plan-centre__scope button')].find((b) => b.textContent.includes('Manage') || b.getAttribute('aria-label')?.includes('Manage'))
  const row = ${row(LONG_TITLE)}
  const title = row.querySelector('.deadline-list__title'), venue = row.querySelector('.deadline-list__venue-column')
  const badge = heatmap.querySelector('.heatmap__today')
  const today = heatmap.querySelector('.heatmap__square--today').parentElement
  return {
    squareGap: box(squares[7]).left - box(squares[0]).right, rowGap: box(squares[1]).top - box(squares[0]).bottom,
    weekdays, chips, scope: box(strip.parentElement), manage: box(manage), stripScrolls: strip.scrollWidth > strip.clientWidth + 1,
    titleCut: title.scrollWidth > title.clientWidth, venueShown: venue.offsetParent !== null, venueWidth: venue.offsetWidth,
    statusShown: row.querySelector('.deadline-list__status-column').offsetParent !== null,
    status: ((label) => ({ whole: textBox(label).right - textBox(label).left, shown: box(label).right - box(label).left, text: label.textContent }))(row.querySelector('.status-pill__label')),
    leftFolded: Boolean(document.querySelector('.plan-screen .kit-rail--left')) && !document.querySelector('.plan-screen .kit-side-panel--left'),
    rem: parseFloat(getComputedStyle(document.documentElement).fontSize),
    badge: badge && box(badge), today: box(today), heatmap: box(heatmap),
    months: [...heatmap.querySelectorAll('.heatmap__labels span')].filter((s) => s.textContent).map((s) => ({ text: s.textContent, ...textBox(s) })),
    area: box(heatmap.querySelector('.heatmap__area')),
  }`

// Where a pointer goes to reach an element's centre, in window pixels: its box is in the page's own pixels, which
// the interface zoom multiplies.
const centreOf = (app, element) =>
  app.execute(
    `const box = arguments[0].getBoundingClientRect(), zoom = parseFloat(document.documentElement.style.zoom) || 1
     return [Math.round((box.left + box.width / 2) * zoom), Math.round((box.top + box.height / 2) * zoom)]`,
    element,
  )

const moveTo = ([x, y]) => ({ type: 'pointerMove', origin: 'viewport', x, y })
