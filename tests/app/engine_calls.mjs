// The running app's engine, reached as the renderer reaches it: its connection from the shell, then its HTTP routes.
import assert from 'node:assert/strict'
import { request } from 'node:http'

export async function waitForEngine(app) {
  const deadline = Date.now() + 20000
  for (;;) {
    const answer = await app.invoke('engine_connection')
    if (answer.ok && answer.value?.state === 'ready') return answer.value
    if (Date.now() > deadline) throw new Error(`the engine did not become ready: ${JSON.stringify(answer)}`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

// Each call on a connection of its own: a kept-alive one the engine closed after its 5 s idle is still taken for open
// when this process's loop was held meanwhile (a test making its PDF with a synchronous TeX run), and a call sent
// into it fails.
export function engineCall(engine, method, path, body) {
  return new Promise((resolve, reject) => {
    const headers = { Authorization: `Bearer ${engine.token}`, 'Content-Type': 'application/json' }
    const sent = request(engine.baseUrl + path, { method, headers, agent: false }, (reply) => {
      let text = ''
      reply.setEncoding('utf8')
      reply.on('data', (chunk) => (text += chunk))
      reply.on('error', reject)
      reply.on('end', () => {
        try {
          const { statusCode } = reply
          assert.ok(statusCode >= 200 && statusCode < 300, `${method} ${path}: ${statusCode} ${text}`)
          resolve(statusCode === 204 ? null : JSON.parse(text))
        } catch (error) {
          reject(error)
        }
      })
    })
    sent.on('error', reject)
    sent.end(body === undefined ? undefined : JSON.stringify(body))
  })
}
