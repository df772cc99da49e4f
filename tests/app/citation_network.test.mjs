// The common citations' network in the real window: two papers citing the same works (from a loopback catalogue)
// are drawn with WebGL in WebKitGTK, and a click on a cited work's node shows its card, whose save adds it to the
// library. Nodes are found by their colours in a screenshot of the canvas.
import assert from 'node:assert/strict'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { startFakeCatalogue } from '../../renderer/e2e/support/fakeCatalogue.mjs'

const catalogue = await startFakeCatalogue()
export const environment = catalogue.environment

const BIB = `
@article{alpha2020, title={Alpha Study}, author={Ng, Ana}, year={2020}, doi={10.1000/citing-a}}
@article{beta2021, title={Beta Study}, author={Ode, Ben}, year={2021}, doi={10.1000/citing-b}}
`
const OTHER_VENUE = [0x6b, 0x71, 0x78] // "Venue n" names no known kind of venue.

// Centres of the patches of `rgb` in the canvas's screenshot, in page pixels, decoded in the page itself.
const patchesScript = (png, rgb) => `
  const done = arguments[0]
  const image = new Image()
  image.onload = () => {
    const canvas = document.createElement('canvas')
    canvas.width = image.width
    canvas.height = image.height
    const context = canvas.getContext('2d')
    context.drawImage(image, 0, 0)
    const { data, width, height } = context.getImageData(0, 0, image.width, image.height)
    const want = ${JSON.stringify(rgb)}
    const matches = (i) => want.every((channel, c) => Math.abs(data[i * 4 + c] - channel) <= 6)
    const seen = new Uint8Array(width * height)
    const found = []
    for (let start = 0; start < width * height; start++) {
      if (seen[start] || !matches(start)) continue
      let size = 0, sumX = 0, sumY = 0
      const stack = [start]
      seen[start] = 1
      while (stack.length) {
        const at = stack.pop(), x = at % width, y = (at - x) / width
        size++, sumX += x, sumY += y
        for (const next of [at - 1, at + 1, at - width, at + width]) {
          if (next < 0 || next >= width * height || Math.abs((next % width) - x) > 1 || seen[next] || !matches(next)) continue
          seen[next] = 1
          stack.push(next)
        }
      }
      if (size >= 80) found.push({ x: sumX / size, y: sumY / size, size })
    }
    const box = document.querySelector('.citation-network__canvas').getBoundingClientRect()
    const scale = box.width / width
    done(found.map((patch) => ({ x: box.left + patch.x * scale, y: box.top + patch.y * scale, size: patch.size })))
  }
  image.src = 'data:image/png;base64,${png}'`

async function patches(app, rgb) {
  const png = (await app.capture('.citation-network__canvas')).toString('base64')
  return app.executeAsync(patchesScript(png, rgb))
}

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

async function clickAt(app, x, y) {
  const pointer = { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' } }
  const actions = [{ ...pointer, actions: [{ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) },
    { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }]
  await app.driver.request('POST', `${app.session}/actions`, { actions })
  await app.driver.request('DELETE', `${app.session}/actions`)
}

export const tests = [
  {
    name: 'the common citations network draws with WebGL, and a work saved from its card joins the library',
    async run(app) {
      try {
        const engine = await waitForEngine(app)
        await engineCall(engine, 'POST', '/v1/references/import', { content: BIB, format: 'bibtex' })
        const { references } = await engineCall(engine, 'GET', '/v1/references')
        for (const paper of references)
          await engineCall(engine, 'POST', `/v1/references/${encodeURIComponent(paper.paper_id)}/citations/fetch`)

        await app.click('button[aria-label="Library"]')
        await app.waitFor(`document.querySelectorAll('[role="option"]').length === 2`, { what: 'two rows in the Library' })
        await app.click(await mark(app, '.kit-side-row', 'Common citations', 'data-test-common'))
        await app.waitForSelector('.common-citations__title')
        await app.click(await mark(app, '[role="radio"]', 'Network', 'data-test-network'))
        await app.waitForSelector('.citation-network__canvas canvas')
        const message = `document.querySelector('.citation-network__message')?.textContent ?? ''`
        await app.waitFor(`!${message}.startsWith('Laying out')`, { what: 'the first layout' })
        assert.equal(await app.execute(`return ${message}`), '', 'no error in place of the network')

        await new Promise((settled) => setTimeout(settled, 4000)) // The layout's animated cooling.
        const works = await patches(app, OTHER_VENUE)
        assert.equal(works.length, 2, JSON.stringify(works))
        await clickAt(app, works[0].x, works[0].y)
        await app.waitForSelector('section[aria-label="Selected node"]')
        const title = await app.execute(`return document.querySelector('.citation-network__card-title').textContent`)
        await app.click(await mark(app, 'section[aria-label="Selected node"] button', '+ Save to library', 'data-test-save'))
        await app.waitFor(`document.querySelector('.citation-network__saved')`, { what: 'the saved mark' })
        console.log(`     screenshot: ${await app.screenshot('citation-network')}`)
        const deadline = Date.now() + 10000 // The Library stores the work after the card has marked it.
        for (;;) {
          const { references } = await engineCall(engine, 'GET', '/v1/references')
          if (references.some((paper) => paper.title === title)) break
          assert.ok(Date.now() < deadline, 'the engine never stored the saved work')
          await new Promise((done) => setTimeout(done, 100))
        }
      } finally {
        await catalogue.close()
      }
    },
  },
]
