// Real X pointer input in the app's window: where a page element lies on the X screen, found by moving the pointer
// and asking the page where it saw it.
import { execFileSync, spawn } from 'node:child_process'
import { appWindow, dragSource } from '../run.mjs'

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

export { appWindow }

/// Where the page's pixel (0, 0) lies on the X screen: the pointer moved to known places in the window, and the page
/// asked where it saw it. The page may also report the pointer where an earlier test left it (on the focus change),
/// so only a move seen exactly as far from the one before it as the pointer went counts.
export async function pageOrigin(app) {
  await app.execute(`if (window.__seePointer) window.removeEventListener('mousemove', window.__seePointer)
    window.__seenPointer = []
    window.__seePointer = (event) => window.__seenPointer.push([event.clientX, event.clientY])
    window.addEventListener('mousemove', window.__seePointer)`)
  const window = appWindow(app)
  execFileSync('xdotool', ['windowfocus', '--sync', window])
  let last = null
  for (let move = 0; move < 12; move++) {
    const at = move % 2 === 0 ? 210 : 310
    const count = await app.execute('return window.__seenPointer.length')
    execFileSync('xdotool', ['mousemove', '--window', window, String(at), String(at)])
    // No event when the pointer already stood there: the next move goes elsewhere.
    const moved = await app.waitFor(`window.__seenPointer.length > ${count}`, { what: 'the pointer seen by the page', timeoutMs: 5000 }).then(() => true, () => false)
    const seen = moved ? await app.execute('return window.__seenPointer.at(-1)') : null
    if (seen && last && Math.abs(seen[0] - last[0]) === 100 && Math.abs(seen[1] - last[1]) === 100) {
      const geometry = execFileSync('xdotool', ['getwindowgeometry', window]).toString()
      const [, x, y] = /Position: (\d+),(\d+)/.exec(geometry)
      return { x: Number(x) + at - seen[0], y: Number(y) + at - seen[1] }
    }
    last = seen
  }
  throw new Error('the page never saw the pointer where it was moved')
}

/// The middle of the element a script finds, on the X screen.
export async function screenPoint(app, origin, element) {
  const box = await app.execute(`const box = (${element}).getBoundingClientRect(); return [box.left + box.width / 2, box.top + box.height / 2]`)
  return [Math.round(origin.x + box[0]), Math.round(origin.y + box[1])]
}

/// Clicks the element a script finds, once it is there, with the real pointer: `button` 3 for the context menu,
/// `clicks` 2 for a double click.
export async function clickAt(app, element, { button = 1, clicks = 1, what = element } = {}) {
  await app.waitFor(element, { what })
  const [x, y] = await screenPoint(app, await pageOrigin(app), element)
  execFileSync('xdotool', ['windowfocus', '--sync', appWindow(app), 'mousemove', '--sync', String(x), String(y), 'click', '--repeat', String(clicks), String(button)])
}

/// Drags `paths` from a file manager's window (tests/app/drag_source.c, at the screen's left edge) with the real
/// pointer and lets go over the element a script finds.
export async function dropOn(app, paths, element) {
  await app.waitFor(element, { what: 'where the files go' })
  const [x, y] = await screenPoint(app, await pageOrigin(app), element)
  const source = spawn(dragSource(), paths, { env: app.env, stdio: 'ignore' })
  try {
    execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', 'drag-source'])
    await sleep(300) // Mapped is not yet drawn: its button takes a press once shown.
    execFileSync('xdotool', ['mousemove', '--sync', '40', '400', 'mousedown', '1'])
    for (let step = 1; step <= 10; step++) {
      execFileSync('xdotool', ['mousemove', String(Math.round(40 + ((x - 40) * step) / 10)), String(Math.round(400 + ((y - 400) * step) / 10))])
      await sleep(30)
    }
    await sleep(200)
    execFileSync('xdotool', ['mouseup', '1'])
    await sleep(300)
  } finally {
    source.kill()
  }
}
