// A real project made through the app's own commands, and opened in its workspace the way the rest of the app
// opens one: the common start of the tests that edit, compile or share a manuscript.
import assert from 'node:assert/strict'
import { basename } from 'node:path'

export async function call(app, command, args, options) {
  const answer = await app.invoke(command, args, options)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

/// Creates a project holding `files` ({ relPath, content }) and answers its root.
export async function seedProject(app, files, name = 'Quokkas') {
  const { root } = await call(app, 'project_create', { name })
  await call(app, 'project_seed_files', { root, files })
  return root
}

/// Opens the project's workspace at main.tex and answers once it is the sidebar's current one; a fresh nonce, so a
/// project opened before is shown again. A relaunched app shows the workspace it had before, and one that has not
/// mounted its shell yet misses the request: it is asked again until the project is the current one.
export async function openProject(app, root) {
  const detail = `{ root: arguments[0], relPath: 'main.tex', line: 1, nonce: Date.now() }`
  // The sidebar names a project opened this way by its folder.
  const title = basename(root)
  const current = `document.querySelector('.rail__manuscript--current')?.getAttribute('aria-label') === ${JSON.stringify(title)}`
  for (const deadline = Date.now() + 60000; ; ) {
    await app.execute(`window.dispatchEvent(new CustomEvent('wq:open-source', { detail: ${detail} }))`, root)
    try {
      await app.waitFor(current, { what: `${title} the current workspace`, timeoutMs: 5000 })
      return
    } catch (error) {
      if (Date.now() > deadline) throw error
    }
  }
}
