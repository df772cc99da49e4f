// A live session in the real window: the workspace's toolbar opens the collaboration panel, which starts a
// session through a sync server on this machine and shows it connected, with the user present and the open file
// in the room.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { startCollabSyncServer } from '../../renderer/test-support/collabSyncServer.mjs'
import { openProject, seedProject } from './support/project.mjs'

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
]
