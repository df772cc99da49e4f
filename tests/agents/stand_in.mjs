// Stand-ins for the two agent programs Fenk runs, for its tests. Each follows its program's public documentation of
// the non-interactive mode Fenk uses, as of these versions:
//   codex  — OpenAI Codex CLI 0.1xx (2026): `codex exec --json` (docs/exec.md, the TypeScript SDK's events.ts and
//            items.ts), `-c key=value` overrides and `[mcp_servers.<name>]` with `url` and `bearer_token_env_var`
//            (docs/config.md), `codex exec … resume <id> -`, `codex login status` (exit 0 when signed in).
//   claude — Anthropic Claude Code 2.1 (2026): `claude -p --output-format stream-json --verbose
//            --include-partial-messages` (CLI reference, headless mode, the Agent SDK's message types),
//            `--mcp-config <file>` with {"mcpServers": {name: {type: "http", url, headers}}}, `--tools`,
//            `--allowedTools`, `--resume`, `claude auth status` (JSON with loggedIn).
// There is no model: what a turn does is decided from the prompt by the rules in `plan` below, and the engine's
// tools are called over MCP (Streamable HTTP, JSON-RPC 2.0) exactly as the real programs call them.
//
// Test hooks, never used by the real programs: AGENT_STAND_IN_LOG (a file each run appends its command line and
// working folder to, as a JSON line) and prompt markers "[[stand-in:<name>]]" (crash, slow, edit, create, compile, checkpoint, web,
// deep).
import { spawn } from 'node:child_process'
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { homedir } from 'node:os'
import { join } from 'node:path'
import { randomUUID } from 'node:crypto'

const sleep = (ms) => new Promise((done) => setTimeout(done, ms))
const words = (text) => text.split(/\s+/).filter(Boolean)
const out = (object) => process.stdout.write(JSON.stringify(object) + '\n')

// `tools`: how this run reaches the engine's MCP endpoint, so a test can call it as the program would.
function record(program, args, tools) {
  const log = process.env.AGENT_STAND_IN_LOG
  if (log) appendFileSync(log, JSON.stringify({ program, args, cwd: process.cwd(), pid: process.pid, tools }) + '\n')
}

async function readStdin() {
  let text = ''
  for await (const chunk of process.stdin) text += chunk
  return text
}

// The question inside the prompt Fenk sends: after a <conversation_history> or <workspace_context> block, or the
// "Question: " line of a grounded prompt.
function questionOf(prompt) {
  let rest = prompt
  for (const tag of ['conversation_history', 'workspace_context']) {
    const close = `</${tag}>`
    if (rest.startsWith(`<${tag}>`) && rest.includes(close)) rest = rest.slice(rest.indexOf(close) + close.length).trimStart()
  }
  const question = rest.match(/^Question: (.*)$/m)
  return (question ? question[1] : rest).trim()
}

class McpClient {
  constructor(url, headers) {
    this.url = url
    this.headers = headers
    this.nextId = 1
    this.version = null
  }
  async post(message) {
    const headers = { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream', ...this.headers }
    if (this.version) headers['MCP-Protocol-Version'] = this.version
    const response = await fetch(this.url, { method: 'POST', headers, body: JSON.stringify(message) })
    if (response.status === 202) return null
    const text = await response.text()
    if (!response.ok) throw new Error(`MCP server answered HTTP ${response.status}: ${text}`)
    if (!(response.headers.get('content-type') ?? '').startsWith('text/event-stream')) return JSON.parse(text)
    // A streamed answer: progress notifications, then the response to this request.
    const messages = [...text.matchAll(/^data: (.*)$/gm)].map((m) => JSON.parse(m[1]))
    return messages.find((m) => m.id === message.id)
  }
  // A message written by hand, for what JSON.stringify cannot write; the HTTP status and the error's message.
  async postText(body) {
    const headers = { 'Content-Type': 'application/json', Accept: 'application/json', ...this.headers }
    if (this.version) headers['MCP-Protocol-Version'] = this.version
    const response = await fetch(this.url, { method: 'POST', headers, body })
    const text = await response.text()
    let message = text
    try {
      message = JSON.parse(text).error?.message ?? text
    } catch {}
    return { status: response.status, message }
  }
  async request(method, params) {
    const reply = await this.post({ jsonrpc: '2.0', id: this.nextId++, method, params })
    if (reply.error) throw new Error(reply.error.message)
    return reply.result
  }
  async start() {
    const result = await this.request('initialize', {
      protocolVersion: '2025-06-18',
      capabilities: {},
      clientInfo: { name: 'stand-in', version: '1.0.0' },
    })
    this.version = result.protocolVersion
    await this.post({ jsonrpc: '2.0', method: 'notifications/initialized' })
    this.tools = (await this.request('tools/list', {})).tools.map((tool) => tool.name)
  }
  call(name, args) {
    return this.request('tools/call', { name, arguments: args })
  }
}

// What a turn does, as steps: {tool, args} calls and the answer text made from their results. The real programs
// decide this with a model; the tests need it to be predictable.
async function plan(prompt, session, call, options) {
  const question = questionOf(prompt)
  const marker = (name) => prompt.includes(`[[stand-in:${name}]]`)
  if (prompt.startsWith('Give a SHORT title')) {
    const user = (prompt.match(/^User: (.*)$/m) || ['', ''])[1].replace(/\[\[[^\]]*\]\]/g, '')
    return `Chat about ${words(user).slice(0, 3).join(' ')}`
  }
  if (prompt.includes('Reply with ONLY a single JSON object')) {
    const title = (prompt.match(/^Manuscript title: (.*)$/m) || ['', ''])[1]
    const found = await call('search_venues', { query: title, limit: 3 })
    let venues = found?.structuredContent?.venues ?? []
    if (venues.length === 0) venues = (await call('search_venues', { query: '', limit: 3 }))?.structuredContent?.venues ?? []
    const candidates = venues.slice(0, 3).map((venue) => ({
      venueName: venue.name,
      kind: /conference|proceeding/i.test(venue.kind ?? '') ? 'Conference' : 'Journal',
      venueId: venue.venue_id,
      reasoning: `Its scope fits “${title}”.`,
      confidence: 0.6,
    }))
    return JSON.stringify({ candidates })
  }
  if (marker('crash')) {
    await options.partial('Starting to answer, then ')
    process.kill(process.pid, 'SIGSEGV')
    await sleep(10000)
  }
  if (marker('deep')) {
    // A tool call from a model gone wrong, nested far deeper than any real one: printed as the program prints its
    // tool calls, then sent to the engine as it is.
    const args = `{"query":"deep","filter":${'['.repeat(100000)}${']'.repeat(100000)}}`
    const answered = await options.rawCall('search_papers', args)
    return `The engine answered ${answered.status}: ${answered.message}`
  }
  if (marker('slow')) {
    // A helper of its own, as real programs start them: stopping the turn must end it too.
    spawn('sleep', ['300'], { stdio: 'ignore' })
    // Five minutes of words, far past what a test waits for on a busy machine: the turn always ends by being stopped.
    for (let i = 0; i < 1200; i++) {
      await options.partial(`word ${i} `)
      await sleep(250)
    }
    return 'done slowly'
  }
  if (marker('web')) {
    if (!options.webAllowed) return 'Web tools are off for this run.'
    await options.web(question)
    return 'I searched the web.'
  }
  if (marker('compile') && options.tools.includes('compile_workspace_latex')) {
    const built = await call('compile_workspace_latex', {})
    const errors = built.structuredContent?.errors ?? []
    if (built.isError) return `The manuscript does not build: ${errors[0] ?? built.structuredContent?.error}`
    return `The manuscript builds (${built.structuredContent.compiler}).`
  }
  if (marker('checkpoint') && options.tools.includes('save_workspace_version')) {
    const saved = await call('save_workspace_version', { label: 'Checkpoint by the stand-in' })
    if (saved.isError) return `I could not save a version: ${saved.structuredContent?.error}`
    const listed = (await call('list_workspace_versions', {}))?.structuredContent?.versions ?? []
    return `I saved the version ${listed[0]?.shortHash ?? '(not listed)'}.`
  }
  if ((marker('edit') || marker('create')) && options.tools.includes('workspace_info')) {
    const info = (await call('workspace_info', {}))?.structuredContent ?? {}
    const main = info.main_tex_candidates?.[0] ?? 'main.tex'
    if (marker('create')) {
      const created = await call('create_workspace_file', { rel_path: 'notes/stand-in.md', content: '# Notes\n\nWritten by the stand-in.\n' })
      return created.isError ? `I could not create notes/stand-in.md: ${created.structuredContent?.error}` : 'I created notes/stand-in.md.'
    }
    const read = (await call('read_workspace_file', { rel_path: main, offset: 1, limit: 40 }))?.structuredContent
    const first = read.content.split('\n')[0]
    const edited = await call('apply_workspace_edit', {
      rel_path: main,
      edits: [{ old_text: first, new_text: `${first}\n% Edited by the ${options.name} stand-in` }],
      expected_sha256: read.sha256,
    })
    return edited.isError
      ? `I could not edit ${main}: ${edited.structuredContent?.error ?? 'refused'}.`
      : `I added one comment line to ${main}.`
  }
  if (/\nEvidence:/.test(prompt) && prompt.includes('\n[e1] ')) {
    const two = prompt.includes('\n[e2] ')
    return `Your library supports this [^e1].${two ? ' Two passages agree [^e1, e2].' : ''}`
  }
  const found = await call('search_papers', { query: words(question).slice(0, 6).join(' ') })
  const hits = found?.structuredContent?.papers?.length ?? 0
  let answer = `${options.name} stand-in answer\n\nYou asked: “${question.slice(0, 200)}”.\n\nsearch_papers found ${hits} papers.`
  if (session.questions.length > 0) answer += `\n\nEarlier in this session you asked: “${session.questions[0]}”.`
  if (prompt.startsWith('<conversation_history>')) answer += '\n\nI was given the earlier conversation.'
  return answer
}

function sessionStore(folder) {
  mkdirSync(folder, { recursive: true })
  return {
    load: (id) => (existsSync(join(folder, `${id}.json`)) ? JSON.parse(readFileSync(join(folder, `${id}.json`), 'utf8')) : null),
    save: (id, session) => writeFileSync(join(folder, `${id}.json`), JSON.stringify(session)),
  }
}

// ---------------------------------------------------------------------------------------------------- codex

function codexHome() {
  return process.env.CODEX_HOME || join(homedir(), '.codex')
}

function tomlValue(text) {
  if (/^".*"$/.test(text)) return JSON.parse(text)
  if (text === 'true' || text === 'false') return text === 'true'
  if (/^-?\d+$/.test(text)) return Number(text)
  return text
}

export async function runCodex(args) {
  if (args[0] === 'login' && args[1] === 'status') {
    if (existsSync(join(codexHome(), 'auth.json'))) {
      process.stderr.write('Logged in using ChatGPT\n')
      process.exit(0)
    }
    process.stderr.write('Not logged in\n')
    process.exit(1)
  }
  if (args[0] !== 'exec') {
    process.stderr.write('this stand-in knows only `codex exec` and `codex login status`\n')
    process.exit(2)
  }
  const config = {}
  let json = false
  let folder = process.cwd()
  let resume = null
  let model = 'gpt-5.5'
  for (let i = 1; i < args.length; i++) {
    const arg = args[i]
    if (arg === '--json') json = true
    else if (arg === '-c' || arg === '--config') {
      const [key, ...value] = args[++i].split('=')
      config[key] = tomlValue(value.join('='))
    } else if (arg === '--cd' || arg === '-C') folder = args[++i]
    else if (arg === '--model' || arg === '-m') model = args[++i]
    else if (arg === '--sandbox' || arg === '-s') config.sandbox = args[++i]
    else if (arg === 'resume') resume = args[++i]
  }
  const url = config['mcp_servers.fenk.url']
  const token = process.env[config['mcp_servers.fenk.bearer_token_env_var']]
  record('codex', args, { url, headers: { Authorization: `Bearer ${token}` } })
  const prompt = await readStdin()
  if (!json) {
    process.stderr.write('run me with --json\n')
    process.exit(2)
  }
  const sessions = sessionStore(join(codexHome(), 'sessions'))
  let session = { questions: [] }
  let threadId = randomUUID()
  if (resume) {
    session = sessions.load(resume)
    if (!session) {
      process.stderr.write(`Error: thread/resume: thread/resume failed: no rollout found for thread id ${resume} (code -32600)\n`)
      process.exit(1)
    }
    threadId = resume
  }
  out({ type: 'thread.started', thread_id: threadId })
  out({ type: 'turn.started' })
  if (!existsSync(join(codexHome(), 'auth.json'))) {
    out({ type: 'error', message: 'Reconnecting... 1/5 (unexpected status 401 Unauthorized: Missing bearer authentication in header)' })
    out({ type: 'turn.failed', error: { message: 'unexpected status 401 Unauthorized: Missing bearer authentication in header' } })
    process.exit(1)
  }
  const client = new McpClient(url, { Authorization: `Bearer ${token}` })
  await client.start()
  let item = 0
  out({ type: 'item.completed', item: { id: `item_${item++}`, type: 'reasoning', text: `**Looking at the question with ${model}**` } })
  const call = async (tool, toolArgs) => {
    const id = `item_${item++}`
    const started = { id, type: 'mcp_tool_call', server: 'fenk', tool, arguments: toolArgs, status: 'in_progress' }
    out({ type: 'item.started', item: started })
    const result = await client.call(tool, toolArgs)
    out({
      type: 'item.completed',
      item: { ...started, status: result.isError ? 'failed' : 'completed', result: { content: result.content, structured_content: result.structuredContent ?? null } },
    })
    return result
  }
  const webAllowed = config.web_search === 'live' || config.web_search === 'cached'
  const rawCall = (tool, argsText) => {
    process.stdout.write(`{"type":"item.started","item":{"id":"item_${item++}","type":"mcp_tool_call","server":"fenk","tool":"${tool}","arguments":${argsText},"status":"in_progress"}}\n`)
    return client.postText(`{"jsonrpc":"2.0","id":${client.nextId++},"method":"tools/call","params":{"name":"${tool}","arguments":${argsText}}}`)
  }
  const answer = await plan(prompt, session, call, {
    name: 'Codex',
    tools: client.tools,
    webAllowed,
    rawCall,
    partial: async (text) => out({ type: 'item.completed', item: { id: `item_${item++}`, type: 'agent_message', text } }),
    web: async (query) => {
      const id = `item_${item++}`
      out({ type: 'item.started', item: { id, type: 'web_search', query } })
      out({ type: 'item.completed', item: { id, type: 'web_search', query } })
    },
  })
  out({ type: 'item.completed', item: { id: `item_${item++}`, type: 'agent_message', text: answer } })
  session.questions.push(questionOf(prompt))
  sessions.save(threadId, session)
  out({ type: 'turn.completed', usage: { input_tokens: words(prompt).length, cached_input_tokens: 0, output_tokens: words(answer).length } })
}

// ---------------------------------------------------------------------------------------------------- claude

function claudeFolder() {
  return process.env.CLAUDE_CONFIG_DIR || join(homedir(), '.claude')
}

export async function runClaude(args) {
  const signedIn = existsSync(join(claudeFolder(), '.credentials.json'))
  if (args[0] === 'auth' && args[1] === 'status') {
    process.stdout.write(JSON.stringify(signedIn ? { loggedIn: true, authMethod: 'claude.ai', apiProvider: 'firstParty' } : { loggedIn: false }) + '\n')
    process.exit(signedIn ? 0 : 1)
  }
  const options = { tools: null, allowed: [], disallowed: [], model: 'default', resume: null }
  let print = false
  let format = 'text'
  let verbose = false
  let partialMessages = false
  let mcpConfig = null
  for (let i = 0; i < args.length; i++) {
    const arg = args[i]
    const [flag, inline] = arg.startsWith('--') && arg.includes('=') ? [arg.slice(0, arg.indexOf('=')), arg.slice(arg.indexOf('=') + 1)] : [arg, null]
    const value = () => (inline !== null ? inline : args[++i])
    if (flag === '-p' || flag === '--print') print = true
    else if (flag === '--output-format') format = value()
    else if (flag === '--verbose') verbose = true
    else if (flag === '--include-partial-messages') partialMessages = true
    else if (flag === '--mcp-config') mcpConfig = value()
    else if (flag === '--tools') options.tools = value().split(/[ ,]+/).filter(Boolean)
    else if (flag === '--allowedTools') options.allowed = value().split(/[ ,]+/).filter(Boolean)
    else if (flag === '--disallowedTools') options.disallowed = value().split(/[ ,]+/).filter(Boolean)
    else if (flag === '--model') options.model = value()
    else if (flag === '--resume' || flag === '-r') options.resume = value()
  }
  const mcp = mcpConfig ? JSON.parse(existsSync(mcpConfig) ? readFileSync(mcpConfig, 'utf8') : mcpConfig) : { mcpServers: {} }
  record('claude', args, mcp.mcpServers.fenk)
  if (!print) {
    process.stderr.write('this stand-in knows only print mode (-p) and `claude auth status`\n')
    process.exit(2)
  }
  if (format === 'stream-json' && !verbose) {
    process.stderr.write('Error: When using --print, --output-format=stream-json requires --verbose\n')
    process.exit(1)
  }
  const prompt = await readStdin()
  const sessions = sessionStore(join(claudeFolder(), 'projects', process.cwd().replace(/[/.]/g, '-')))
  let session = { questions: [] }
  let sessionId = randomUUID()
  if (options.resume) {
    session = sessions.load(options.resume)
    if (!session) {
      out({ type: 'result', subtype: 'error_during_execution', is_error: true, duration_ms: 1, num_turns: 0, session_id: sessionId, errors: [`No conversation found with session ID: ${options.resume}`] })
      process.exit(1)
    }
    sessionId = options.resume
  }
  const builtIn = options.tools ?? ['Bash', 'Edit', 'Write', 'Read', 'Glob', 'Grep', 'WebSearch', 'WebFetch']
  const usable = builtIn.filter((tool) => !options.disallowed.includes(tool))
  let client = null
  const servers = []
  {
    for (const [name, server] of Object.entries(mcp.mcpServers ?? {})) {
      client = new McpClient(server.url, server.headers ?? {})
      await client.start()
      servers.push({ name, status: 'connected' })
      for (const tool of client.tools) usable.push(`mcp__${name}__${tool}`)
    }
  }
  out({ type: 'system', subtype: 'init', session_id: sessionId, cwd: process.cwd(), model: options.model, tools: usable, mcp_servers: servers, permissionMode: 'default', apiKeySource: 'none' })
  let message = 0
  const assistant = (content) => out({ type: 'assistant', message: { id: `msg_${message++}`, role: 'assistant', content }, session_id: sessionId, parent_tool_use_id: null })
  if (!signedIn) {
    const text = 'Not logged in · Please run /login'
    out({ type: 'assistant', message: { id: `msg_${message++}`, role: 'assistant', content: [{ type: 'text', text }] }, session_id: sessionId, parent_tool_use_id: null, error: 'authentication_failed' })
    out({ type: 'result', subtype: 'success', is_error: true, result: text, session_id: sessionId, num_turns: 1, duration_ms: 1 })
    process.exit(1)
  }
  const streamText = async (text) => {
    const id = `msg_${message++}`
    if (partialMessages) {
      out({ type: 'stream_event', event: { type: 'message_start', message: { id, role: 'assistant', content: [] } }, session_id: sessionId })
      out({ type: 'stream_event', event: { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }, session_id: sessionId })
      for (let at = 0; at < text.length; at += 24) {
        out({ type: 'stream_event', event: { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: text.slice(at, at + 24) } }, session_id: sessionId })
        await sleep(5)
      }
      out({ type: 'stream_event', event: { type: 'content_block_stop', index: 0 }, session_id: sessionId })
    }
    out({ type: 'assistant', message: { id, role: 'assistant', content: [{ type: 'text', text }] }, session_id: sessionId, parent_tool_use_id: null })
  }
  const useTool = async (name, input, run) => {
    const id = `toolu_${randomUUID().replaceAll('-', '').slice(0, 20)}`
    assistant([{ type: 'tool_use', id, name, input }])
    const allowed = options.allowed.includes(name) || options.allowed.includes(name.split('__').slice(0, 2).join('__'))
    let result
    if (!usable.includes(name)) result = { isError: true, content: [{ type: 'text', text: `No such tool available: ${name}` }] }
    else if (!allowed) result = { isError: true, content: [{ type: 'text', text: `Claude requested permissions to use ${name}, but you haven't granted it yet.` }] }
    else result = await run()
    out({ type: 'user', message: { role: 'user', content: [{ type: 'tool_result', tool_use_id: id, content: result.content, is_error: result.isError === true }] }, session_id: sessionId })
    return result
  }
  const call = (tool, toolArgs) => useTool(`mcp__fenk__${tool}`, toolArgs, () => client.call(tool, toolArgs))
  const rawCall = (tool, argsText) => {
    process.stdout.write(`{"type":"assistant","message":{"id":"msg_${message++}","role":"assistant","content":[{"type":"tool_use","id":"toolu_deep","name":"mcp__fenk__${tool}","input":${argsText}}]},"session_id":"${sessionId}","parent_tool_use_id":null}\n`)
    return client.postText(`{"jsonrpc":"2.0","id":${client.nextId++},"method":"tools/call","params":{"name":"${tool}","arguments":${argsText}}}`)
  }
  const answer = await plan(prompt, session, call, {
    name: 'Claude',
    tools: client?.tools ?? [],
    rawCall,
    webAllowed: usable.includes('WebSearch') && options.allowed.includes('WebSearch'),
    partial: streamText,
    web: (query) => useTool('WebSearch', { query }, async () => ({ content: [{ type: 'text', text: 'No results (stand-in)' }] })),
  })
  await streamText(answer)
  session.questions.push(questionOf(prompt))
  sessions.save(sessionId, session)
  out({ type: 'result', subtype: 'success', is_error: false, result: answer, session_id: sessionId, num_turns: 1, duration_ms: 10, total_cost_usd: 0, usage: { input_tokens: words(prompt).length, output_tokens: words(answer).length } })
}
