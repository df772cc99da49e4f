// A real project made through the app's own commands, and opened in its workspace the way the rest of the app
// opens one: the common start of the tests that edit, compile or share a manuscript.
import assert from 'node:assert/strict'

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

/// Opens the project's workspace at main.tex; a fresh nonce, so a project opened before is shown again.
export async function openProject(app, root) {
  const detail = `{ root: arguments[0], relPath: 'main.tex', line: 1, nonce: Date.now() }`
  await app.execute(`window.dispatchEvent(new CustomEvent('wq:open-source', { detail: ${detail} }))`, root)
}
