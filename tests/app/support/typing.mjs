// Typing in the real window: keys through the web driver, the save key, text typed at a line of an editor, and
// busy loops that keep the machine loaded while a test types.
import { spawn } from 'node:child_process'

/// Presses and releases each key in turn (WebDriver key values: '\uE007' is Enter).
export const keys = (app, values) =>
  app.driver.request('POST', `${app.session}/actions`, {
    actions: [{ type: 'key', id: 'keys', actions: values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }],
  })

/// Ctrl+S.
export const save = (app) =>
  app.driver.request('POST', `${app.session}/actions`, {
    actions: [{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 's' }, { type: 'keyUp', value: 's' }, { type: 'keyUp', value: '\uE009' }] }],
  })

/// Types `text` at the start of line `line` of the editor whose view `editorView` (a script) answers, and waits
/// until the editor has it.
export async function typeAtLine(app, editorView, line, text) {
  await app.waitFor(editorView, { what: 'the editor' })
  const before = await app.execute(`return ${editorView}.state.doc.line(${line}).text`)
  await app.execute(`const view = ${editorView}
    view.dispatch({ selection: { anchor: view.state.doc.line(${line}).from } }); view.focus()`)
  await keys(app, [...text])
  await app.waitFor(`${editorView}.state.doc.line(${line}).text === ${JSON.stringify(text + before)}`, { what: `"${text}" typed on line ${line}` })
}

/// `count` busy loops; answers what stops them.
export function busyLoops(count) {
  const children = Array.from({ length: count }, () => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }))
  return () => children.forEach((child) => child.kill())
}
