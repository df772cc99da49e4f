// A scripted language-model service on 127.0.0.1 for the real `claude` and `codex` programs in Fenk's tests: the
// Anthropic Messages API (`POST /v1/messages`, streamed or whole, and `count_tokens`) that Claude Code calls through
// ANTHROPIC_BASE_URL, and the OpenAI Responses API (`POST /v1/responses`, streamed) that Codex calls through
// `openai_base_url`. There is no model: each reply is decided from the conversation by `plan` below.
//
// The latest user text decides, unless the last message carries a tool's result, which is answered by quoting it:
//   [[model:call <tool> <json arguments?>]]  call the engine's tool (its name without the program's prefix), with the
//                                            arguments given, or else ones built from the schema the request offers
//   [[model:slow]]                           a long answer, streamed a word every 200 ms (to be stopped)
//   [[model:refuse <status>]]                the API's error reply with that HTTP status (400: a bad request)
//   [[model:hold]]                           no answer at all: the request is held open until the program goes
//   a chat's title run ("Give a SHORT title …")  "Scripted title", whatever markers the chat it quotes holds
//   anything else                            "Scripted answer: " and the question's first words, in chunks
//
// Run as a program (`node model_endpoint.mjs <log file>`) it prints its port on the first line of standard output
// and serves until killed. Every request is appended to the log file as a JSON line {api, path, body}, so a test
// can compare the tools a program offered with the engine's list.
import { appendFileSync } from 'node:fs'
import { createServer } from 'node:http'
import { createRequire } from 'node:module'

// The tools' input schemas are checked as JSON Schema draft 2020-12, as the Messages API checks them.
const Ajv2020 = createRequire(new URL('../agent-programs/package.json', import.meta.url))('ajv/dist/2020')
const schemas = new Ajv2020({ strict: false })

// Why a tool's input schema would be refused; nothing when it is valid.
export function schemaProblem(schema) {
  if (schema === undefined || schema === null || typeof schema !== 'object') return 'must be an object'
  if (schemas.validateSchema(schema)) return null
  return schemas.errors.map((error) => `${error.instancePath || '/'} ${error.message}`).join('; ')
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

// The question a Fenk prompt carries: its last "Question: " line when it has one, else the whole text.
export function questionOf(text) {
  const question = [...text.matchAll(/^Question: (.*)$/gm)].at(-1)
  return (question ? question[1] : text).trim()
}

// The engine's tool `name` as the program names it: "mcp__fenk__search_papers" and the like.
function offeredName(tools, name) {
  return tools.map((tool) => tool.name).find((offered) => offered === name || offered.endsWith(`__${name}`))
}

// Arguments that satisfy a JSON Schema object: every required member with a plain value of its type.
export function argumentsFor(schema, question = 'test') {
  const value = (property = {}, key = '') => {
    switch (property.type) {
      case 'integer':
      case 'number':
        return 1
      case 'boolean':
        return false
      case 'array':
        return []
      case 'object':
        return argumentsFor(property, question)
      default:
        return key === 'rel_path' ? 'main.tex' : question
    }
  }
  const out = {}
  for (const key of schema?.required ?? []) out[key] = value(schema.properties?.[key], key)
  return out
}

// The marker "[[model:call <tool> <json?>]]" in `text`: the tool's name and its arguments when given. The JSON is
// read by matching its braces, so arguments may hold arrays and "]]".
export function callMarker(text) {
  const start = text.indexOf('[[model:call ')
  if (start < 0) return null
  const name = text.slice(start + 13).match(/^[A-Za-z0-9_]+/)?.[0]
  if (!name) return null
  let at = start + 13 + name.length
  if (text[at] !== ' ' || text[at + 1] !== '{') return { name }
  at += 1
  let depth = 0
  let quoted = false
  for (let i = at; i < text.length; i++) {
    const c = text[i]
    if (quoted) {
      if (c === '\\') i++
      else if (c === '"') quoted = false
    } else if (c === '"') quoted = true
    else if (c === '{') depth++
    else if (c === '}' && --depth === 0) return { name, arguments: JSON.parse(text.slice(at, i + 1)) }
  }
  return { name }
}

// The question after the workspace's instructions Fenk may put before it.
function withoutWorkspaceContext(text) {
  const rest = text.trimStart()
  const close = '</workspace_context>'
  return rest.startsWith('<workspace_context>') && rest.includes(close) ? rest.slice(rest.indexOf(close) + close.length).trimStart() : rest
}

// What to answer: { text } or { call: { name, arguments } }, with `delay` between streamed words.
export function plan({ lastUser: text, toolResult, tools }) {
  // Earlier turns replayed to a new session are background, not markers to act on again.
  const lastUser = withoutWorkspaceContext(text.replace(/<conversation_history>[\s\S]*?<\/conversation_history>/g, ''))
  if (toolResult !== undefined) {
    const shown = toolResult.replace(/\s+/g, ' ').slice(0, 400)
    return { text: `The tool answered: ${shown}` }
  }
  if (lastUser.trimStart().startsWith('Give a SHORT title')) return { text: 'Scripted title' }
  const call = callMarker(lastUser)
  if (call) {
    const name = offeredName(tools, call.name)
    if (!name) return { text: `The tool ${call.name} was not offered to me.` }
    const tool = tools.find((t) => t.name === name)
    return { call: { name, arguments: call.arguments ?? argumentsFor(tool.schema, 'quokka') } }
  }
  const refused = lastUser.match(/\[\[model:refuse (\d{3})\]\]/)
  if (refused) return { refuse: Number(refused[1]) }
  if (lastUser.includes('[[model:hold]]')) return { hold: true }
  if (lastUser.includes('[[model:slow]]')) {
    return { text: Array.from({ length: 300 }, (_, i) => `word${i}`).join(' '), delay: 200 }
  }
  const words = questionOf(lastUser).replace(/\[\[.*?\]\]/g, '').split(/\s+/).filter(Boolean).slice(0, 12)
  return { text: `Scripted answer: ${words.join(' ')}` }
}

function refuse(response, status, body) {
  response.writeHead(status, { 'Content-Type': 'application/json' })
  response.end(JSON.stringify(body))
}

const chunksOf = (text) => text.match(/\S+\s*/g) ?? [text]

// --- Anthropic Messages API -------------------------------------------------------------------------------------

// A message's text without the reminders a program adds ahead of what the user wrote.
function blockText(content) {
  if (typeof content === 'string') return content
  if (!Array.isArray(content)) return ''
  return content
    .map((block) => (block.type === 'text' ? block.text : block.type === 'tool_result' ? blockText(block.content) : ''))
    .filter((text) => !text.trimStart().startsWith('<system-reminder>'))
    .join('\n')
}

// The latest text of a user message: a question asked after a stopped one, which the API has no answer between,
// arrives in the same message as its last text.
function latestText(content) {
  if (!Array.isArray(content)) return blockText(content)
  const texts = content.filter((block) => block.type === 'text' && !block.text.trimStart().startsWith('<system-reminder>'))
  return texts.length > 0 ? texts.at(-1).text : ''
}

function anthropicTurn(body) {
  const messages = body.messages ?? []
  const last = messages.at(-1)
  const results = Array.isArray(last?.content) ? last.content.filter((block) => block.type === 'tool_result') : []
  const lastUser = [...messages].reverse().find((m) => m.role === 'user' && blockText(m.content).trim() && !(Array.isArray(m.content) && m.content.some((b) => b.type === 'tool_result')))
  const tools = (body.tools ?? []).map((tool) => ({ name: tool.name, schema: tool.input_schema }))
  return plan({
    lastUser: lastUser ? latestText(lastUser.content) : '',
    toolResult: results.length ? results.map((r) => blockText(r.content)).join('\n') : undefined,
    tools,
  })
}

async function anthropicMessages(body, response, counter) {
  for (const [index, tool] of (body.tools ?? []).entries()) {
    const problem = tool.input_schema === undefined ? null : schemaProblem(tool.input_schema)
    if (problem) {
      response.writeHead(400, { 'Content-Type': 'application/json' })
      response.end(JSON.stringify({ type: 'error', error: { type: 'invalid_request_error', message: `tools.${index}.custom.input_schema: JSON schema is invalid: ${problem}` } }))
      return
    }
  }
  const reply = anthropicTurn(body)
  if (reply.hold) return
  if (reply.refuse) return refuse(response, reply.refuse, { type: 'error', error: { type: 'invalid_request_error', message: 'Scripted refusal' } })
  const id = `msg_${counter}`
  const usage = { input_tokens: 10, output_tokens: 5 }
  const content = reply.call
    ? [{ type: 'tool_use', id: `toolu_${counter}`, name: reply.call.name, input: reply.call.arguments }]
    : [{ type: 'text', text: reply.text }]
  const stopReason = reply.call ? 'tool_use' : 'end_turn'
  if (!body.stream) {
    response.writeHead(200, { 'Content-Type': 'application/json', 'request-id': `req_${counter}` })
    response.end(JSON.stringify({ id, type: 'message', role: 'assistant', model: body.model, content, stop_reason: stopReason, stop_sequence: null, usage }))
    return
  }
  response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache', 'request-id': `req_${counter}` })
  const send = (type, data) => response.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`)
  send('message_start', { message: { id, type: 'message', role: 'assistant', model: body.model, content: [], stop_reason: null, stop_sequence: null, usage: { input_tokens: 10, output_tokens: 1 } } })
  if (reply.call) {
    send('content_block_start', { index: 0, content_block: { ...content[0], input: {} } })
    send('content_block_delta', { index: 0, delta: { type: 'input_json_delta', partial_json: JSON.stringify(reply.call.arguments) } })
  } else {
    send('content_block_start', { index: 0, content_block: { type: 'text', text: '' } })
    for (const chunk of chunksOf(reply.text)) {
      if (response.destroyed) return
      send('content_block_delta', { index: 0, delta: { type: 'text_delta', text: chunk } })
      if (reply.delay) await sleep(reply.delay)
    }
  }
  send('content_block_stop', { index: 0 })
  send('message_delta', { delta: { stop_reason: stopReason, stop_sequence: null }, usage: { output_tokens: 5 } })
  send('message_stop', {})
  response.end()
}

// --- OpenAI Responses API ---------------------------------------------------------------------------------------

function responsesText(content) {
  if (typeof content === 'string') return content
  if (!Array.isArray(content)) return ''
  return content.map((part) => part.text ?? '').join('\n')
}

// The functions a Responses request offers, those inside namespaces with the namespace's prefix as codex calls them.
function responsesTools(tools = []) {
  const found = []
  for (const tool of tools) {
    if (tool.type === 'function') found.push({ name: tool.name, schema: tool.parameters, namespace: tool.namespace })
    if (tool.type === 'namespace')
      for (const inner of tool.tools ?? []) if (inner.type === 'function') found.push({ name: `${tool.name}__${inner.name}`, schema: inner.parameters, namespace: tool.name, inner: inner.name })
  }
  return found
}

function responsesTurn(body) {
  const input = Array.isArray(body.input) ? body.input : [{ role: 'user', content: body.input ?? '' }]
  const last = input.at(-1)
  const lastUser = [...input].reverse().find((item) => item.role === 'user' && (item.type === undefined || item.type === 'message'))
  const tools = responsesTools(body.tools)
  const reply = plan({
    lastUser: lastUser ? responsesText(lastUser.content) : '',
    toolResult: last?.type === 'function_call_output' ? responsesText(last.output) : undefined,
    tools,
  })
  if (reply.call) reply.tool = tools.find((tool) => tool.name === reply.call.name)
  return reply
}

async function openaiResponses(body, response, counter) {
  const reply = responsesTurn(body)
  if (reply.hold) return
  if (reply.refuse) return refuse(response, reply.refuse, { error: { type: 'invalid_request_error', code: null, message: 'Scripted refusal' } })
  const id = `resp_${counter}`
  response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' })
  let sequence = 0
  const send = (type, data) => response.write(`event: ${type}\ndata: ${JSON.stringify({ type, sequence_number: sequence++, ...data })}\n\n`)
  const base = { id, object: 'response', created_at: Math.floor(Date.now() / 1000), model: body.model, status: 'in_progress', output: [] }
  send('response.created', { response: base })
  send('response.in_progress', { response: base })
  let item
  if (reply.call) {
    item = { type: 'function_call', id: `fc_${counter}`, call_id: `call_${counter}`, name: reply.tool.inner ?? reply.call.name, arguments: JSON.stringify(reply.call.arguments), status: 'completed' }
    if (reply.tool.namespace) item.namespace = reply.tool.namespace
    send('response.output_item.added', { output_index: 0, item: { ...item, arguments: '', status: 'in_progress' } })
    send('response.function_call_arguments.delta', { item_id: item.id, output_index: 0, delta: item.arguments })
    send('response.function_call_arguments.done', { item_id: item.id, output_index: 0, arguments: item.arguments })
  } else {
    const itemId = `msg_${counter}`
    send('response.output_item.added', { output_index: 0, item: { type: 'message', id: itemId, role: 'assistant', status: 'in_progress', content: [] } })
    send('response.content_part.added', { item_id: itemId, output_index: 0, content_index: 0, part: { type: 'output_text', text: '', annotations: [] } })
    for (const chunk of chunksOf(reply.text)) {
      if (response.destroyed) return
      send('response.output_text.delta', { item_id: itemId, output_index: 0, content_index: 0, delta: chunk })
      if (reply.delay) await sleep(reply.delay)
    }
    send('response.output_text.done', { item_id: itemId, output_index: 0, content_index: 0, text: reply.text })
    const part = { type: 'output_text', text: reply.text, annotations: [] }
    send('response.content_part.done', { item_id: itemId, output_index: 0, content_index: 0, part })
    item = { type: 'message', id: itemId, role: 'assistant', status: 'completed', content: [part] }
  }
  send('response.output_item.done', { output_index: 0, item })
  const usage = { input_tokens: 10, input_tokens_details: { cached_tokens: 0 }, output_tokens: 5, output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 15 }
  send('response.completed', { response: { ...base, status: 'completed', output: [item], usage } })
  response.end()
}

// --- The server -------------------------------------------------------------------------------------------------

// `log`: a file every request is appended to; `onRequest`: called with each request, as the log has it.
export function startModelEndpoint({ log, onRequest } = {}) {
  let counter = 0
  const server = createServer((request, response) => {
    const chunks = []
    request.on('data', (chunk) => chunks.push(chunk))
    request.on('end', async () => {
      const path = request.url.split('?')[0]
      const text = Buffer.concat(chunks).toString('utf8')
      let body = {}
      try {
        body = text ? JSON.parse(text) : {}
      } catch {
        // Not JSON: answered below as a bad request.
      }
      const api = path.startsWith('/v1/messages') ? 'anthropic' : path.startsWith('/v1/responses') ? 'openai' : 'other'
      if (log) appendFileSync(log, JSON.stringify({ api, method: request.method, path, body }) + '\n')
      onRequest?.({ api, method: request.method, path, body })
      counter++
      try {
        if (request.method === 'POST' && path === '/v1/messages/count_tokens') {
          response.writeHead(200, { 'Content-Type': 'application/json' })
          response.end(JSON.stringify({ input_tokens: Math.ceil(text.length / 4) }))
        } else if (request.method === 'POST' && path === '/v1/messages') {
          await anthropicMessages(body, response, counter)
        } else if (request.method === 'POST' && path === '/v1/responses') {
          await openaiResponses(body, response, counter)
        } else {
          response.writeHead(404, { 'Content-Type': 'application/json' })
          response.end(JSON.stringify({ error: { type: 'not_found_error', message: `no such route: ${request.method} ${path}` } }))
        }
      } catch (error) {
        if (!response.headersSent) response.writeHead(500, { 'Content-Type': 'application/json' })
        response.end(JSON.stringify({ error: { type: 'api_error', message: String(error) } }))
      }
    })
  })
  // Codex first asks for a WebSocket on the same path: no upgrade here, so it falls back to streamed HTTP.
  server.on('upgrade', (request, socket) => socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n'))
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done({ server, port: server.address().port })))
}

if (process.argv[1] && import.meta.url === `file://${process.argv[1]}`) {
  const { port } = await startModelEndpoint({ log: process.argv[2] })
  process.stdout.write(`${port}\n`)
}
