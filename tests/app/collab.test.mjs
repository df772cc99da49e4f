// A live session in the real window: the workspace's toolbar opens the collaboration panel, which starts a
// session through a sync server on this machine and shows it connected, with the user present and the open file
// in the room. A comment or a shared version added while the sync server cannot be reached stays in its field until
// the room is there.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:net'
import { join } from 'node:path'
import { startCollabSyncServer } from '../../renderer/test-support/collabSyncServer.mjs'
import { appWindow, pageOrigin, screenPoint } from './support/pointer.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { busyLoops } from './support/typing.mjs'

// A port nothing listens on, until a test starts its server there.
const freePort = () =>
  new Promise((done) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address()
      probe.close(() => done(port))
    })
  })

export const environment = (env) => ({ FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts') })

// Finds a button or field by its exact text, title or label.
const control = (text) => `[...document.querySelectorAll('button, input')]
  .find((e) => [e.textContent.trim(), e.title, e.getAttribute('aria-label')].includes(${JSON.stringify(text)}))`
const panel = `document.querySelector('[role="dialog"][aria-label="Live session"]')`

async function press(app, text) {
  await app.waitFor(control(text), { what: text })
  await app.execute(`(${control(text)}).click()`)
}

async function typeInto(app, selector, keys) {
  const id = await app.find(selector)
  await app.driver.request('POST', `${app.session}/element/${id}/value`, { text: keys })
}

export const tests = [
  {
    name: 'the toolbar opens the collaboration panel, whose session connects through the sync server',
    async run(app) {
      const server = await startCollabSyncServer()
      try {
        const root = await seedProject(app, [{ relPath: 'main.tex', content: 'Quokkas smile.\n' }])
        await openProject(app, root)
        await app.waitForSelector('.cm-content')

        await press(app, 'Live session')
        await app.waitFor(panel, { what: 'the collaboration panel' })
        await typeInto(app, `input[placeholder="https://… (empty = local-only test mode)"]`, server.url)
        await press(app, 'Start a session')
        await app.waitFor(`${panel}?.querySelector('[title="Connected"]')`, { what: 'the session connected' })
        await app.waitFor(`${panel}?.textContent.includes('In this session (1)')`, { what: 'the user present' })

        assert.equal(server.connections.length, 1)
        const [{ roomId, secret }] = server.connections
        assert.match(roomId, /^wq-[0-9a-f]{32}$/)
        assert.match(secret, /^[0-9a-f]{32}$/)
        // The open file reached the room through the server.
        const shared = () => server.rooms.get(roomId)?.doc.getMap('files').get('main.tex')?.toString()
        for (let i = 0; i < 50 && shared() !== 'Quokkas smile.\n'; i++) await new Promise((done) => setTimeout(done, 100))
        assert.equal(shared(), 'Quokkas smile.\n')
        console.log(`     screenshot: ${await app.screenshot('collab-connected')}`)

        await press(app, 'Leave')
        await app.waitFor(control('Start a session'), { what: 'the start view again' })
      } finally {
        await server.close()
      }
    },
  },
  {
    name: 'a comment or a version label typed in a burst right before Add or Save is clicked goes whole, and no key presses the button',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: 'Quokkas smile.\n' }], 'Burst Live')
      await openProject(app, root)
      // A comment goes where the editor's cursor is.
      const editor = '.keep-alive:not([hidden]) .cm-content'
      await app.waitForSelector(editor)
      await app.click(editor)
      // The first test's project stays open behind this one, with its own panel.
      const panel = `[...document.querySelectorAll('[role="dialog"][aria-label="Live session"]')].find((d) => d.checkVisibility())`
      await app.execute(`[...document.querySelectorAll('button[aria-label="Live session"]')].find((b) => b.checkVisibility()).click()`)
      await app.waitFor(`${panel}`, { what: 'the collaboration panel' })
      // Local-only: the first test's server is gone.
      const server = `${panel}.querySelector('input[placeholder^="https://"]')`
      await app.execute(`${server}.focus(); ${server}.select()`)
      execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'key', 'BackSpace'])
      await app.waitFor(`${server}.value === ''`, { what: 'the server field emptied' })
      await app.execute(`[...${panel}.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Start a session').click()`)
      await app.waitFor(`${panel}?.querySelector('input[aria-label="Comment"]')`, { what: 'the local session' })
      await app.execute(`window.__keyTargets = []
        addEventListener('keydown', (event) => event.key.length === 1 && window.__keyTargets.push(event.target.getAttribute?.('aria-label') ?? event.target.className), true)`)
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      for (const [label, button, text, listed] of [
        ['Comment', 'Add', 'Wombats dig their burrows at dusk', `[...${panel}.querySelectorAll('.collab-comment__text')]`],
        ['Version label', 'Save', 'Draft before the wombat chapter', `[...${panel}.querySelectorAll('.collab-panel__name')]`],
      ]) {
        const field = `${panel}.querySelector('input[aria-label="${label}"]')`
        await app.execute(`${field}.focus(); window.__keyTargets = []`)
        // The first key enables the button; then the rest of the burst and the click at once, as one run of X input.
        execFileSync('xdotool', ['windowfocus', '--sync', window, 'type', text[0]])
        const pressed = `[...${field}.closest('.collab-panel__row').querySelectorAll('button')].find((b) => b.textContent.trim() === '${button}')`
        await app.waitFor(`${field}.value === ${JSON.stringify(text[0])} && !${pressed}.disabled`, { what: `${button} enabled` })
        const [x, y] = await screenPoint(app, origin, pressed)
        const stopLoad = busyLoops(4)
        try {
          execFileSync('xdotool', ['type', '--delay', '15', '--args', '1', text.slice(1), 'mousemove', String(x), String(y), 'click', '1'])
          await app.waitFor(`window.__keyTargets.length === ${text.length} && ${listed}.length === 1`, { what: `the keys handled and the ${label.toLowerCase()} listed` }).catch(async (error) => {
            const seen = await app.execute(`return { field: ${field}.value, listed: ${listed}.map((e) => e.textContent) }`)
            throw new Error(`${error.message}: ${JSON.stringify(seen)}`)
          })
        } finally {
          stopLoad()
        }
        assert.deepEqual(await app.execute(`return ${listed}.map((e) => e.textContent)`), [text], label)
        assert.deepEqual([...new Set(await app.execute('return window.__keyTargets'))], [label])
        assert.equal(await app.execute(`return ${field}.value`), '', `${label} emptied`)
      }
    },
  },
  {
    name: 'a comment or a version added while the sync server cannot be reached stays in its field, and goes in once the room is there',
    async run(app) {
      const root = await seedProject(app, [{ relPath: 'main.tex', content: 'Quokkas smile.\n' }], 'Offline Live')
      await openProject(app, root)
      const editor = '.keep-alive:not([hidden]) .cm-content'
      await app.waitForSelector(editor)
      const origin = await pageOrigin(app)
      const window = appWindow(app)
      const click = async (element) => {
        const [x, y] = await screenPoint(app, origin, element)
        execFileSync('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '1'])
      }
      const type = (text) => execFileSync('xdotool', ['windowfocus', '--sync', window, 'type', '--delay', '25', text])
      const shown = `[...document.querySelectorAll('[role="dialog"][aria-label="Live session"]')].find((d) => d.checkVisibility())`
      const button = (text) => `[...${shown}.querySelectorAll('button')].find((b) => b.textContent.trim() === '${text}')`
      await click(`document.querySelector('${editor}')`)
      await click(`[...document.querySelectorAll('button[aria-label="Live session"]')].find((b) => b.checkVisibility())`)
      await app.waitFor(shown, { what: 'the collaboration panel' })

      // Nothing listens on the port yet.
      const port = await freePort()
      const server = `${shown}.querySelector('input[placeholder^="https://"]')`
      await click(server)
      execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a'])
      type(`http://127.0.0.1:${port}`)
      await app.waitFor(`${server}.value === 'http://127.0.0.1:${port}'`, { what: 'the server typed' })
      await click(button('Start a session'))
      await app.waitFor(`${shown}.querySelector('input[aria-label="Comment"]') && ${shown}.textContent.includes('Syncing with the room')`, { what: 'the session syncing' })

      // Each typed while the room is out of reach, then added with the button.
      const entries = [
        ['Comment', 'Add', 'Quokkas need a citation here', `[...${shown}.querySelectorAll('.collab-comment__text')]`],
        ['Version label', 'Save', 'Before the quokka survey', `[...${shown}.querySelectorAll('.collab-panel__name')]`],
      ]
      const field = (label) => `${shown}.querySelector('input[aria-label="${label}"]')`
      const listed = (list) => `${list}.map((e) => e.textContent)`
      for (const [label, pressed, text] of entries) {
        await click(field(label))
        type(text)
        await app.waitFor(`${field(label)}.value === ${JSON.stringify(text)} && !${button(pressed)}.disabled`, { what: `the ${label.toLowerCase()} typed` })
        await app.execute(`window.__pressed = false;
          ${button(pressed)}.addEventListener('click', () => (window.__pressed = true))`)
        await click(button(pressed))
        await app.waitFor('window.__pressed', { what: `${pressed} clicked` })
      }

      const sync = await startCollabSyncServer({ port })
      try {
        await app.waitFor(`${shown}?.querySelector('[title="Connected"]')`, { what: 'the session connected' })
        for (const [label, pressed, text, list] of entries) {
          assert.equal(await app.execute(`return ${field(label)}.value`), text, `the ${label.toLowerCase()} kept in its field`)
          assert.deepEqual(await app.execute(`return ${listed(list)}`), [], `nothing added for the ${label.toLowerCase()}`)
          await click(button(pressed))
          await app.waitFor(`${list}.length === 1`, { what: `the ${label.toLowerCase()} added` })
          assert.deepEqual(await app.execute(`return ${listed(list)}`), [text])
          assert.equal(await app.execute(`return ${field(label)}.value`), '')
        }
        // The version holds the room's text of the open file.
        const [{ roomId }] = sync.connections
        const labels = sync.rooms.get(roomId).doc.getArray('labels')
        for (let i = 0; i < 100 && labels.length === 0; i++) await new Promise((done) => setTimeout(done, 100))
        const versions = labels.toArray()
        assert.deepEqual(versions.map((version) => [version.name, version.files]), [['Before the quokka survey', { 'main.tex': 'Quokkas smile.\n' }]])
      } finally {
        await sync.close()
      }
    },
  },
]
