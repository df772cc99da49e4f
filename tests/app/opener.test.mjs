// Links in the page: web links aimed at a new window, or clicked with Ctrl or Shift, open in the system browser;
// ordinary in-page links stay in the page; the page never leaves the app and never opens files.
import assert from 'node:assert/strict'

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

async function addLink(app, id, href, target) {
  await app.execute(
    `const [id, href, target] = arguments
     document.getElementById(id)?.remove()
     const link = Object.assign(document.createElement('a'), { id, href, textContent: id })
     if (target) link.target = target
     link.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;padding:20px;background:#fff'
     document.body.appendChild(link)`,
    id,
    href,
    target ?? '',
  )
}

async function waitForOpened(app, count) {
  const deadline = Date.now() + 5000
  while (app.opened().length < count && Date.now() < deadline) await sleep(50)
  return app.opened()
}

export const tests = [
  {
    name: 'a web link aimed at a new window opens in the system browser and the page stays',
    async run(app) {
      await addLink(app, 'blank-link', 'https://example.org/paper?id=1', '_blank')
      await app.click('#blank-link')
      assert.deepEqual(await waitForOpened(app, 1), ['https://example.org/paper?id=1'])
      assert.match(await app.execute('return location.href'), /^fenk-app:\/\/localhost\//)
    },
  },
  {
    name: 'a plain web link that would take the page away opens in the system browser instead',
    async run(app) {
      const before = app.opened().length
      await addLink(app, 'plain-link', 'https://example.org/docs')
      await app.click('#plain-link')
      assert.deepEqual((await waitForOpened(app, before + 1)).slice(before), ['https://example.org/docs'])
      assert.match(await app.execute('return location.href'), /^fenk-app:\/\/localhost\//)
      assert.ok(await app.execute('return Boolean(window.__FENK_HOST__)'))
    },
  },
  {
    name: 'Ctrl and Shift clicks on web, mail and phone links are taken over; Meta, Alt and other schemes are not',
    async run(app) {
      const before = app.opened().length
      // Whether the host's click listener took the click; a later listener then stops any navigation.
      const taken = (href, modifiers) =>
        app.execute(
          `const [href, modifiers] = arguments
           const link = Object.assign(document.createElement('a'), { href })
           document.body.appendChild(link)
           let prevented = null
           const after = (event) => { prevented = event.defaultPrevented; event.preventDefault() }
           window.addEventListener('click', after)
           link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...modifiers }))
           window.removeEventListener('click', after)
           link.remove()
           return prevented`,
          href,
          modifiers,
        )
      const cases = [
        ['http://example.org/ctrl', { ctrlKey: true }, true],
        ['mailto:someone@example.org', { shiftKey: true }, true],
        ['tel:+4912345', { ctrlKey: true }, true],
        ['https://example.org/plain', {}, false],
        ['https://example.org/meta', { ctrlKey: true, metaKey: true }, false],
        ['https://example.org/alt', { shiftKey: true, altKey: true }, false],
        ['https://example.org/middle', { ctrlKey: true, button: 1 }, false],
        ['file:///etc/passwd', { ctrlKey: true }, false],
      ]
      for (const [href, modifiers, expected] of cases) assert.equal(await taken(href, modifiers), expected, `${href} ${JSON.stringify(modifiers)}`)
      assert.deepEqual((await waitForOpened(app, before + 3)).slice(before), ['http://example.org/ctrl', 'mailto:someone@example.org', 'tel:+4912345'])
    },
  },
  {
    name: 'an ordinary in-page link stays in the page and opens nothing',
    async run(app) {
      const before = app.opened().length
      await addLink(app, 'inner-link', '#section')
      await app.click('#inner-link')
      await sleep(300)
      assert.equal(app.opened().length, before)
      assert.match(await app.execute('return location.href'), /^fenk-app:\/\/localhost\/.*#section$/)
    },
  },
  {
    name: 'the opener refuses addresses outside its scope',
    async run(app) {
      assert.deepEqual(await app.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
        ok: false,
        error: 'Not allowed to open url file:///etc/passwd',
      })
      await addLink(app, 'file-link', 'file:///etc/passwd', '_blank')
      await app.click('#file-link')
      await sleep(300)
      assert.ok(!app.opened().some((url) => url.startsWith('file:')))
      assert.match(await app.execute('return location.href'), /^fenk-app:\/\/localhost\//)
    },
  },
]
