// The running app's engine, reached as the renderer reaches it: its connection from the shell, then its HTTP routes.
import assert from 'node:assert/strict'

export async function waitForEngine(app) {
  const deadline = Date.now() + 20000
  for (;;) {
    const answer = await app.invoke('engine_connection')
    if (answer.ok && answer.value?.state === 'ready') return answer.value
    if (Date.now() > deadline) throw new Error(`the engine did not become ready: ${JSON.stringify(answer)}`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

export async function engineCall(engine, method, path, body) {
  const reply = await fetch(engine.baseUrl + path, {
    method,
    headers: { Authorization: `Bearer ${engine.token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(reply.ok, `${method} ${path}: ${reply.status} ${await reply.clone().text()}`)
  return reply.status === 204 ? null : reply.json()
}
