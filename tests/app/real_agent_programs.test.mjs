// The assistant in the real window with the real programs a user installs: `codex` and `claude` from npm (pinned in
// tests/agent-programs), signed in with an API key to a scripted model service on loopback (tests/agents/
// model_endpoint.mjs) that answers as markers in the question say. For each program: the Library assistant searches
// the library and answers from what it found, the next question resumes the program's session, every tool of the
// engine reaches the model, a workspace edit asks first and only Allow writes it, and Stop, during an answer or at a
// card, leaves no program running; a first turn stopped goes on with its session; and the failure texts of a
// program killed at a card and of the model service refusing.
import assert from 'node:assert/strict'
import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { startModelEndpoint } from '../agents/model_endpoint.mjs'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { xDrag } from './run.mjs'
import { chooseProgram as choose, programsRunning, signedInEnvironment } from './support/agent_programs.mjs'
import { openProject, seedProject } from './support/project.mjs'
import { clickButton, openLibraryAssistant } from './support/ui.mjs'

const requests = [] // The bodies of the requests that asked the model for an answer.
const model = await startModelEndpoint({ onRequest: ({ path, body }) => (path === '/v1/messages' || path === '/v1/responses') && requests.push(body) })

export const environment = signedInEnvironment(`http://127.0.0.1:${model.port}`)

const card = '[data-testid="agent-permission-card"]'
const panelNamed = (name) => `[data-testid="assistant-panel"][aria-label="${name}"]`
const panelText = (panel, text) => `document.querySelector('${panel}')?.innerText.includes(${JSON.stringify(text)})`
const answered = (panel) => `document.querySelector('${panel} button[aria-label="Send"]')`

// The engine's tools a model request offered: claude's "mcp__fenk__<name>", codex's functions in "mcp__fenk".
function engineTools(request) {
  const names = new Set()
  for (const tool of request?.tools ?? []) {
    if (tool.name?.startsWith('mcp__fenk__')) names.add(tool.name.slice(11))
    if (tool.type === 'namespace' && tool.name === 'mcp__fenk') for (const inner of tool.tools) names.add(inner.name)
  }
  return [...names].sort()
}
const lastTurnRequest = () => requests.findLast((request) => engineTools(request).length > 0)
const userText = (request) =>
  JSON.stringify((request.messages ?? request.input ?? []).filter((message) => message.role === 'user'))

const chatTools = ['discover_papers', 'find_evidence', 'get_current_app_context', 'get_full_document_text', 'get_paper_context', 'list_project_papers', 'search_papers', 'search_venues', 'suggest_citations']
const projectTools = [...chatTools, 'apply_workspace_edit', 'check_workspace_files', 'compile_workspace_latex', 'create_workspace_file', 'get_workspace_version_diff', 'import_workspace_attachment', 'list_authorized_workspaces', 'list_workspace_files', 'list_workspace_versions', 'read_workspace_file', 'save_workspace_version', 'search_workspace_files', 'stat_workspace_file', 'workspace_info', 'workspace_read_many', 'workspace_revert', 'write_workspace_file'].sort()

// A program ends soon after its turn, later on a busy machine; one left running stays, however long this waits.
async function noProgramLeft(app) {
  const deadline = Date.now() + 30000
  while (programsRunning(app.env.HOME).length > 0 && Date.now() < deadline) await new Promise((done) => setTimeout(done, 100))
  const left = programsRunning(app.env.HOME).map((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ').slice(0, 160)
    } catch {
      return `${pid}, gone meanwhile`
    }
  })
  assert.deepEqual(left, [], 'agent programs are left running')
}

async function ask(app, panel, question) {
  await app.waitFor(answered(panel), { what: 'the composer ready', timeoutMs: 60000 })
  await app.type(`${panel} textarea[aria-label="Message"]`, `${question}\uE007`)
}

const libraryTurns = (provider) => ({
  name: `${provider}: the Library assistant finds a paper with the library's search and resumes its session`,
  async run(app) {
    const engine = await waitForEngine(app)
    const papers = await engineCall(engine, 'GET', '/v1/references')
    if (!JSON.stringify(papers).includes('Quokkas of Rottnest Island'))
      await engineCall(engine, 'POST', '/v1/references', { title: 'Quokkas of Rottnest Island' })
    await app.reload('button[aria-label="Library"]')
    const panel = await openLibraryAssistant(app)
    await choose(app, panel, provider)
    await ask(app, panel, `[[model:call search_papers {"query":"quokkas"}]] What do my papers say about quokkas, ${provider}?`)
    await app.waitFor(panelText(panel, 'Quokkas of Rottnest Island'), { what: 'the answer from the search', timeoutMs: 60000 })
    assert.deepEqual(engineTools(lastTurnRequest()), chatTools)
    // The search's row says what was searched.
    await app.waitFor(answered(panel), { what: 'the answer to end', timeoutMs: 60000 })
    await app.execute(`[...document.querySelectorAll('${panel} .assistant-activity__header')].at(-1).click()`)
    const row = await app.execute(`return [...document.querySelectorAll('${panel} [data-testid="assistant-tool-row"]')].at(-1)?.textContent`)
    assert.ok(row?.startsWith('Searching papersquokkas'), row)
    console.log(`     screenshot: ${await app.screenshot(`real-${provider}-library`)}`)

    await ask(app, panel, 'And where does mcp__fenk__discover_papers look?')
    await app.waitFor(panelText(panel, 'Scripted answer: And where does mcp__fenk__discover_papers look?'), { what: 'the second answer, its tool name as written', timeoutMs: 60000 })
    assert.ok(userText(lastTurnRequest()).includes(`What do my papers say about quokkas, ${provider}?`), 'the program resumed its session')
    assert.equal(await app.execute(`return [...document.querySelectorAll('${panel} [data-role="assistant"]')].at(-1).querySelector('strong')?.textContent ?? null`), null)
    await noProgramLeft(app)
  },
})

// Both programs work in one project, as a user switching between them would.
let project = null

const workspaceTurns = (provider) => ({
  name: `${provider}: in a workspace an edit asks first, Deny leaves the file and Allow writes it`,
  async run(app) {
    if (!project) {
      const text = '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n'
      project = await seedProject(app, [{ relPath: 'main.tex', content: text }])
      await openProject(app, project)
    }
    const editor = `document.querySelector('.wq-concat .cm-content[aria-label="Edit main.tex"]')`
    await app.waitFor(`${editor}?.textContent.includes('Quokkas smile.')`, { what: 'main.tex in the editor', timeoutMs: 30000 })
    if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
    const panel = panelNamed('Writing assistant')
    await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
    await choose(app, panel, provider)
    const main = join(project, 'main.tex')
    const before = readFileSync(main, 'utf8')
    const line = `Quokkas smile at ${provider}.`
    const edit = `[[model:call apply_workspace_edit {"rel_path":"main.tex","edits":[{"old_text":"\\\\end{document}","new_text":"${line}\\n\\\\end{document}"}]}]] Edit it.`

    await ask(app, panel, edit)
    await app.waitForSelector(card, { timeoutMs: 60000 })
    assert.ok(await app.execute(`return document.querySelector('${card}').innerText.includes('Edit main.tex?')`))
    assert.deepEqual(engineTools(lastTurnRequest()), projectTools)
    await clickButton(app, `document.querySelector('${card}')`, 'Deny')
    await app.waitFor(panelText(panel, 'Permission denied by the user'), { what: 'the answer after Deny', timeoutMs: 60000 })
    assert.equal(readFileSync(main, 'utf8'), before, 'Deny wrote the file')

    await ask(app, panel, edit)
    await app.waitForSelector(card, { timeoutMs: 60000 })
    await app.waitFor(`/^Waiting \\d+s · expires after 15 minutes$/.test(document.querySelector('${card} [data-testid="agent-permission-wait"]')?.textContent)`, { what: 'how long the card has waited' })
    console.log(`     screenshot: ${await app.screenshot(`real-${provider}-card`)}`)
    await clickButton(app, `document.querySelector('${card}')`, 'Allow')
    await app.waitFor(`${editor}?.textContent.includes('${line}')`, { what: 'the edit in the editor', timeoutMs: 60000 })
    assert.equal(readFileSync(main, 'utf8'), before.replace('\\end{document}', `${line}\n\\end{document}`))
    await app.waitFor(answered(panel), { what: 'the answer to end', timeoutMs: 60000 })

    // Stop at a card and during an answer: the program and what it started end.
    await ask(app, panel, `[[model:call create_workspace_file {"rel_path":"notes-${provider}.md","content":"quokkas"}]] Notes.`)
    await app.waitForSelector(card, { timeoutMs: 60000 })
    await app.click(`${panel} button[aria-label="Stop"]`)
    await app.waitFor(panelText(panel, 'Response stopped.'), { what: 'the stopped banner' })
    await noProgramLeft(app)
    assert.ok(!readdirSync(project).includes(`notes-${provider}.md`), 'the stopped card wrote its file')
    // The stopped turn's rows end: its card's tool as denied, nothing spinning on.
    await app.execute(`[...document.querySelectorAll('${panel} .assistant-activity__header')].at(-1).click()`)
    const rows = await app.execute(`return [...[...document.querySelectorAll('${panel} [data-role="assistant"]')].at(-1).querySelectorAll('.assistant-activity__row')].map((row) => row.textContent + ':' + (row.dataset.status ?? ''))`)
    assert.ok(rows.some((row) => row.startsWith('Creating files') && row.endsWith(':failed')), JSON.stringify(rows))
    assert.ok(rows.some((row) => row.startsWith('Permission · Denied')), JSON.stringify(rows))
    assert.equal(await app.execute(`return document.querySelectorAll('${panel} .assistant-spin').length`), 0, 'a row of the stopped turn still spins')
    await ask(app, panel, '[[model:slow]] Tell me everything.')
    await app.waitFor(`document.querySelector('${panel} button[aria-label="Stop"]')`, { what: 'the answer under way' })
    for (const deadline = Date.now() + 60000; !requests.some((request) => userText(request).includes('Tell me everything.')); ) {
      assert.ok(Date.now() < deadline, 'the program asked the model')
      await new Promise((done) => setTimeout(done, 100))
    }
    // Claude streams the answer as it comes; codex hands it over at its end, and the panel says so meanwhile.
    const whole = 'Codex shows its answer when it has finished.'
    if (provider === 'claude') await app.waitFor(panelText(panel, 'word3'), { what: 'the answer streaming', timeoutMs: 30000 })
    else await app.waitFor(panelText(panel, whole), { what: 'the note that codex answers at its end' })
    assert.equal(await app.execute(`return ${panelText(panel, whole)}`), provider === 'codex')
    await app.click(`${panel} button[aria-label="Stop"]`)
    await noProgramLeft(app)
    requests.length = 0
  },
})

// The chat's title run, which quotes its first question.
const isTitleRun = (request) => lastUserMessage(request).startsWith('Give a SHORT title')

// The screen the turn carried: the JSON of the <app_context> block of its own question, or null without one. A
// resumed session's request holds the earlier questions' blocks too, ahead of this turn's.
function screenOf(request) {
  const block = [...lastUserMessage(request).matchAll(/<app_context>\n[^\n]*\n([\s\S]*?)\n<\/app_context>/g)].at(-1)
  return block ? JSON.parse(block[1]) : null
}

async function requestAsking(question) {
  for (const deadline = Date.now() + 60000; ; ) {
    const found = requests.findLast((request) => lastUserMessage(request).includes(question) && !isTitleRun(request))
    if (found) return found
    assert.ok(Date.now() < deadline, `no model request asked "${question}"`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

const MEMO = 'Strong evaluation; weak related work.'

// A user asks in every screen in turn: each turn is told the screen it was sent from and nothing of another.
const contextTour = (provider) => ({
  name: `${provider}: each screen's question carries that screen's context and no other's`,
  async run(app) {
    const engine = await waitForEngine(app)
    const tag = `${provider}-${Date.now()}`
    const planned = await engineCall(engine, 'POST', '/v1/manuscripts', { title: `Planned ${tag}`, root: null, status: 'drafting' })
    await engineCall(engine, 'POST', '/v1/references', { title: `Selected paper ${tag}` })
    const review = await engineCall(engine, 'POST', '/v1/reviews', { title: `Reviewed ${tag}`, venue_id: null, venue_name: null, status: null, due_date: null })
    await engineCall(engine, 'PATCH', `/v1/reviews/${encodeURIComponent(review.review_id)}`, { notes: MEMO })
    if (!project) {
      project = await seedProject(app, [{ relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n' }])
    }
    await app.reload('button[aria-label="Plan"]')

    const openPanel = async (name) => {
      await app.waitFor(`document.querySelector('[aria-label="Open Fenk AI"], [aria-label="Hide Fenk AI"]')`, { what: `the ${name}'s screen` })
      if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
      const agentTab = `[...document.querySelectorAll('.keep-alive:not([hidden]) .kit-tab__button, .kit-tab__button')].find((tab) => tab.textContent.trim() === 'Agent' && tab.offsetParent)`
      if (await app.execute(`return Boolean(${agentTab})`)) await app.execute(`${agentTab}.click()`)
      const panel = panelNamed(name)
      await app.waitFor(`[...document.querySelectorAll('${panel} textarea[aria-label="Message"]')].some((area) => area.offsetParent)`, { what: `the ${name}` })
      return panel
    }
    const askIn = async (panel, screen) => {
      await choose(app, panel, provider)
      const question = `What is on my ${screen} screen, ${tag}?`
      await ask(app, panel, question)
      const request = await requestAsking(question)
      await app.waitFor(answered(panel), { what: `the answer in the ${screen} screen to end`, timeoutMs: 60000 })
      return screenOf(request)
    }

    await app.click('button[aria-label="Plan"]')
    await app.waitFor(`[...document.querySelectorAll('[role="button"]')].some((row) => row.textContent.includes('Planned ${tag}'))`, { what: 'the manuscript in the Plan', timeoutMs: 60000 })
    await app.execute(`[...document.querySelectorAll('[role="button"]')].find((row) => row.textContent.includes('Planned ${tag}')).click()`)
    const plan = await askIn(await openPanel('Planning assistant'), 'Plan')
    assert.equal(plan?.surface, 'plan', JSON.stringify(plan))
    assert.equal(plan.currentManuscript?.id, planned.manuscript_id)

    await app.click('button[aria-label="Venues"]')
    const venues = await askIn(await openPanel('Venue assistant'), 'Venues')
    assert.equal(venues, null, `the Venues turn was told ${JSON.stringify(venues)}`)

    await app.click('button[aria-label="Library"]')
    await app.waitFor(`[...document.querySelectorAll('[role="option"] .library-table__title')].some((t) => t.textContent === 'Selected paper ${tag}')`, { what: 'the paper in the Library', timeoutMs: 60000 })
    await app.execute(`[...document.querySelectorAll('[role="option"]')].find((row) => row.querySelector('.library-table__title')?.textContent === 'Selected paper ${tag}').setAttribute('data-test-row', '')`)
    await app.click('[data-test-row]')
    await app.execute(`document.querySelector('[data-test-row]')?.removeAttribute('data-test-row')`)
    const library = await askIn(await openPanel('Library assistant'), 'Library')
    assert.equal(library?.surface, 'references', JSON.stringify(library))
    assert.equal(library.references?.selectedPaper?.title, `Selected paper ${tag}`)

    await app.click('button[aria-label="Reviews"]')
    await app.waitFor(`[...document.querySelectorAll('.reviews-screen *')].some((e) => e.children.length === 0 && e.textContent === 'Reviewed ${tag}')`, { what: 'the review in its list', timeoutMs: 60000 })
    await app.execute(`[...document.querySelectorAll('.reviews-screen *')].findLast((e) => e.children.length === 0 && e.textContent === 'Reviewed ${tag}').click()`)
    await app.waitFor(`document.querySelector('.review-detail__title')?.textContent === 'Reviewed ${tag}'`, { what: 'the review open' })
    const reviews = await askIn(await openPanel('Review assistant'), 'Reviews')
    assert.equal(reviews?.surface, 'reviews', JSON.stringify(reviews))
    assert.equal(reviews.review?.memo, MEMO)

    await openProject(app, project)
    await app.waitFor(`document.querySelector('.wq-concat .cm-content[aria-label="Edit main.tex"]')`, { what: 'main.tex in the editor', timeoutMs: 30000 })
    const workspace = await askIn(await openPanel('Writing assistant'), 'workspace')
    assert.equal(workspace?.surface, 'workspace', JSON.stringify(workspace))

    // Nothing private of one screen reached a turn sent from another.
    for (const [screen, context] of Object.entries({ plan, library, workspace })) {
      assert.ok(!JSON.stringify(context).includes(MEMO), `the ${screen} turn carried the review's notes`)
      assert.ok(screen === 'library' || !JSON.stringify(context).includes('Selected paper'), `the ${screen} turn carried the Library's paper`)
    }
    assert.ok(!JSON.stringify(reviews).includes('Planned'), "the Reviews turn carried the Plan's manuscript")
  },
})

// The text of the last user message of a model request: what the program was asked this time.
function lastUserMessage(request) {
  const users = (request.messages ?? request.input ?? []).filter((message) => message.role === 'user')
  const last = users.at(-1)
  if (!last) return ''
  if (typeof last.content === 'string') return last.content
  return (last.content ?? []).map((part) => part.text ?? '').filter((text) => !text.trimStart().startsWith('<system-reminder>')).join('\n')
}

// The request, among those from the `from`th on, that was last asked a text beginning with `start`.
async function requestWhoseLastAsk(start, from) {
  for (const deadline = Date.now() + 60000; ; ) {
    const found = requests.slice(from).findLast((request) => lastUserMessage(request).trimStart().startsWith(start))
    if (found) return found
    assert.ok(Date.now() < deadline, `no model request was last asked "${start}"`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

// A first turn stopped while the model answers: Continue, and the next question, go on with the program's session.
const firstTurnStopped = (provider) => ({
  name: `${provider}: a first turn stopped mid-answer keeps its session for Continue and the next question`,
  async run(app) {
    const panel = await openLibraryAssistant(app)
    await app.click(`${panel} button[aria-label="New chat"]`)
    await choose(app, panel, provider)
    const first = `Tell me about wombats, ${provider}.`
    await ask(app, panel, `[[model:slow]] ${first}`)
    await requestWhoseLastAsk(`[[model:slow]] ${first}`, 0)
    // Claude streams: some of its answer is on screen when stopped, and Continue tells the program what it had said.
    if (provider === 'claude') await app.waitFor(panelText(panel, 'word3'), { what: 'the answer streaming', timeoutMs: 30000 })
    await app.click(`${panel} button[aria-label="Stop"]`)
    await app.waitFor(panelText(panel, 'Response stopped.'), { what: 'the stopped banner' })
    await noProgramLeft(app)

    let asked = requests.length
    await clickButton(app, `document.querySelector('${panel}')`, 'Continue')
    const continued = await requestWhoseLastAsk('Continue.', asked)
    assert.ok(userText(continued).includes(first), `Continue started afresh: ${userText(continued)}`)
    if (provider === 'claude') assert.ok(lastUserMessage(continued).includes('word0 word1 word2 word3'), `Continue did not carry the stopped answer: ${JSON.stringify(continued.messages)}`)
    await app.waitFor(answered(panel), { what: 'the continued answer to end', timeoutMs: 60000 })

    asked = requests.length
    await ask(app, panel, 'Where do they sleep?')
    const next = await requestWhoseLastAsk('Where do they sleep?', asked)
    assert.ok(userText(next).includes(first), `the next question started afresh: ${userText(next)}`)
    await app.waitFor(answered(panel), { what: 'the next answer to end', timeoutMs: 60000 })
    await noProgramLeft(app)
  },
})

// The model's tool results in a request: claude's tool_result blocks, codex's function call outputs.
function toolResultsOf(request) {
  const textOf = (value) =>
    typeof value === 'string' ? value : Array.isArray(value) ? value.map(textOf).join('\n') : typeof value?.text === 'string' ? value.text : JSON.stringify(value)
  const results = []
  for (const message of request.messages ?? request.input ?? []) {
    if (message.type === 'function_call_output') results.push(textOf(message.output))
    for (const block of Array.isArray(message.content) ? message.content : []) if (block.type === 'tool_result') results.push(textOf(block.content))
  }
  return results.join('\n')
}

// What the tools answered in the model requests from the `from`th on.
const toolResultsSince = (from) => requests.slice(from).map(toolResultsOf).join('\n')

const selectionProject = [
  { relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\nWombats dig burrows at night.\n\\end{document}\n' },
  { relPath: 'notes.md', content: '# Notes\nWombats dig burrows at night.\nQuokkas smile.\n' },
]

// Selects line `line` of the editor `content` (a selector) as a user does: a click on the line, Home, Shift+End.
async function selectLine(app, content, line) {
  const element = await app.execute(`return [...document.querySelectorAll('${content} .cm-line')][${line - 1}]`)
  await app.pointer([{ type: 'pointerMove', origin: element, x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }])
  const key = (value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]
  await app.driver.request('POST', `${app.session}/actions`, {
    actions: [{ type: 'key', id: 'keys', actions: [...key('\uE011'), { type: 'keyDown', value: '\uE008' }, ...key('\uE010'), { type: 'keyUp', value: '\uE008' }] }],
  })
  await app.driver.request('DELETE', `${app.session}/actions`)
}

// What the user has selected in the editor goes with the question, and get_current_app_context tells it too: in the
// continuous view the source file, cursor and selection, in a file's own tab the lines shown too.
const shownTab = '.keep-alive:not([hidden])'
let selections = null // The project both programs are asked in.

const editorSelection = (provider) => ({
  name: `${provider}: the editor's file, cursor and selection reach the model, in the continuous view and in a file's tab`,
  async run(app) {
    selections ??= await seedProject(app, selectionProject, 'Selections')
    const root = selections
    await openProject(app, root)
    await app.execute(`document.querySelector('[data-test-files]')?.removeAttribute('data-test-files')`)
    // The other program's turn left notes.md's tab in front.
    await app.execute(`[...document.querySelectorAll('${shownTab} [role="tab"]')].find((t) => t.textContent.includes('main.tex'))?.click()`)
    const manuscript = `${shownTab} .wq-concat .cm-content[aria-label="Edit main.tex"]`
    await app.waitFor(`document.querySelector('${manuscript}')?.textContent.includes('Wombats dig')`, { what: 'main.tex in the continuous view', timeoutMs: 30000 })
    if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
    const panel = `${shownTab} ${panelNamed('Writing assistant')}`
    await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
    await choose(app, panel, provider)

    // The sentence selected with the real pointer, from its first letter to just past its end, after a click on the
    // line above (a press on what the other program's turn left selected would drag that text away).
    const [left, right, middle, above] = await app.execute(`const range = document.createRange()
      range.selectNodeContents([...document.querySelectorAll('${manuscript} .cm-line')][3])
      const box = range.getBoundingClientRect()
      return [box.left + 1, box.right + 4, box.top + box.height / 2, box.top - box.height / 2]`)
    await xDrag(app, [left, above], [left, above], { steps: 1 })
    await xDrag(app, [left, middle], [right, middle])
    let from = requests.length
    const inManuscript = `[[model:call get_current_app_context {}]] Rewrite the selected sentence more formally, ${provider}.`
    await ask(app, panel, inManuscript)
    const asked = await requestAsking(inManuscript)
    assert.deepEqual(
      screenOf(asked)?.editor,
      {
        relPath: 'main.tex',
        cursor: { line: 4, column: 30 },
        selection: { fromLine: 4, toLine: 4, chars: 29, text: 'Wombats dig burrows at night.' },
        dirty: false,
      },
      JSON.stringify(screenOf(asked)),
    )
    await app.waitFor(answered(panel), { what: 'the answer in the continuous view to end', timeoutMs: 60000 })
    const told = toolResultsSince(from)
    assert.ok(told.includes('"relPath":"main.tex"') && told.includes('Wombats dig burrows at night.'), `the tool did not tell the selection: ${told}`)

    // notes.md from Files, in a tab of its own.
    await app.execute(`[...document.querySelectorAll('${shownTab} nav[aria-label="Sidebar views"] button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label')].includes('Files')).setAttribute('data-test-files', '')`)
    await app.click('[data-test-files]')
    const row = `[...document.querySelectorAll('${shownTab} .explorer__row')].find((r) => r.textContent.trim() === 'notes.md')`
    await app.waitFor(row, { what: 'notes.md in Files' })
    await app.doubleClick(await app.execute(`return ${row}`))
    const notes = `${shownTab} .workspace-editor__text .cm-content[aria-label="Edit notes.md"]`
    await app.waitFor(`document.querySelector('${notes}')?.textContent.includes('Wombats dig')`, { what: 'notes.md in its tab', timeoutMs: 30000 })
    await selectLine(app, notes, 2)
    from = requests.length
    const inTab = `[[model:call get_current_app_context {}]] Rewrite the selected note more formally, ${provider}.`
    await ask(app, panel, inTab)
    const editor = screenOf(await requestAsking(inTab))?.editor
    assert.deepEqual(editor, {
      relPath: 'notes.md',
      dirty: false,
      cursor: { line: 2, column: 30 },
      selection: { fromLine: 2, toLine: 2, chars: 29, text: 'Wombats dig burrows at night.' },
      visibleRange: { fromLine: 1, toLine: 4 },
    })
    await app.waitFor(answered(panel), { what: 'the answer in the tab to end', timeoutMs: 60000 })
    const tool = toolResultsSince(from)
    assert.ok(tool.includes('Wombats dig burrows at night.') && tool.includes('notes.md'), `the tool did not tell the selection: ${tool}`)
    console.log(`     screenshot: ${await app.screenshot(`real-${provider}-selection`)}`)
    await noProgramLeft(app)
  },
})

// With a reader tab open, two panels show the Library's chat (the Library's own and the tab's): its title is still
// asked for once.
const oneTitleRun = (provider) => ({
  name: `${provider}: a Library chat with a reader tab open runs its title once`,
  async run(app) {
    const engine = await waitForEngine(app)
    const { paper } = await engineCall(engine, 'POST', '/v1/references', { title: `Read beside ${provider}` })
    await app.execute(
      `window.dispatchEvent(new CustomEvent('wq:open-reader', { detail: { filePath: arguments[0], title: arguments[1], paperId: arguments[2] } }))`,
      '/usr/share/doc/texlive-doc/bibtex/base/btxhak.pdf',
      paper.title,
      paper.paper_id,
    )
    await app.waitForSelector(`[role="tabpanel"][aria-label="${paper.title}"] [data-testid="assistant-panel"] textarea[aria-label="Message"]`)
    await openLibraryAssistant(app)
    const panel = `.library-screen ${panelNamed('Library assistant')}`
    await app.click(`${panel} button[aria-label="New chat"]`)
    await choose(app, panel, provider)
    const from = requests.length
    const titleRuns = () => requests.slice(from).filter(isTitleRun).length
    await ask(app, panel, `Which burrows are deepest, ${provider}?`)
    await app.waitFor(panelText(panel, 'Scripted title'), { what: 'the chat titled', timeoutMs: 120000 })
    // A second title run would have started with the first: by the next answer it has asked the model too.
    await ask(app, panel, 'And the shallowest?')
    await requestAsking('And the shallowest?')
    await app.waitFor(answered(panel), { what: 'the second answer to end', timeoutMs: 60000 })
    await noProgramLeft(app)
    assert.equal(titleRuns(), 1)
  },
})

// A rate-limited claude retries on its own for minutes: the panel says so rather than only "Thinking".
const rateLimited = (provider) => ({
  name: `${provider}: a rate-limited program's retries are told while it waits`,
  async run(app) {
    const panel = await openLibraryAssistant(app)
    await app.click(`${panel} button[aria-label="New chat"]`)
    await choose(app, panel, provider)
    await ask(app, panel, '[[model:refuse 429]] Are you there?')
    await app.waitFor(`/Claude is rate-limited; retrying \\(attempt [2-9] of 10\\)/.test(document.querySelector('${panel}').innerText)`, { what: 'the retries told', timeoutMs: 120000 })
    console.log(`     screenshot: ${await app.screenshot(`real-${provider}-rate-limited`)}`)
    await app.click(`${panel} button[aria-label="Stop"]`)
    await noProgramLeft(app)
  },
})

// An edit after long paragraphs: the card shows its changed lines, coloured, and its buttons without a scroll.
const LONG = 'Quokkas are small marsupials that live on islands off the coast of Western Australia, where they graze at night and rest in the shade of low shrubs through the heat of the day. '.repeat(4)
const editCardInSight = (provider) => ({
  name: `${provider}: an edit card shows its changed lines and its buttons first`,
  async run(app) {
    const text = `\\documentclass{article}\n\\begin{document}\n${LONG}\n\n${LONG}\n\n${LONG}\nQuokkas smile.\n\\end{document}\n`
    const root = await seedProject(app, [{ relPath: 'main.tex', content: text }], 'Long paragraphs')
    await openProject(app, root)
    await app.waitFor(`document.querySelector('${shownTab} .wq-concat .cm-content[aria-label="Edit main.tex"]')?.textContent.includes('Quokkas smile.')`, { what: 'main.tex', timeoutMs: 30000 })
    if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
    const panel = `${shownTab} ${panelNamed('Writing assistant')}`
    await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
    await choose(app, panel, provider)
    await ask(app, panel, '[[model:call apply_workspace_edit {"rel_path":"main.tex","edits":[{"old_text":"Quokkas smile.","new_text":"Quokkas smile broadly."}]}]] Edit it.')
    await app.waitForSelector(`${panel} ${card} .agent-permission__actions`, { timeoutMs: 120000 })
    // Seen: inside the message list's view, and a diff line inside the diff's own scrolled box.
    const seen = await app.execute(`const list = document.querySelector('${panel} [data-testid="assistant-messages"]').getBoundingClientRect()
      const box = document.querySelector('${panel} ${card} pre').getBoundingClientRect()
      const inside = (element, frame) => { const r = element.getBoundingClientRect(); return r.top >= frame.top - 1 && r.bottom <= frame.bottom + 1 }
      const line = (kind) => document.querySelector('${panel} ${card} [data-kind="' + kind + '"]')
      return {
        allow: inside([...document.querySelectorAll('${panel} ${card} button')].find((b) => b.textContent === 'Allow'), list),
        removed: inside(line('removed'), box) && inside(line('removed'), list),
        added: inside(line('added'), box) && inside(line('added'), list),
        colours: getComputedStyle(line('removed')).backgroundColor !== getComputedStyle(line('added')).backgroundColor,
      }`)
    console.log(`     screenshot: ${await app.screenshot(`real-${provider}-edit-card`)}`)
    assert.deepEqual(seen, { allow: true, removed: true, added: true, colours: true })
    await clickButton(app, `document.querySelector('${panel} ${card}')`, 'Deny')
    await app.waitFor(answered(panel), { what: 'the answer after Deny', timeoutMs: 60000 })
    // The chat's first answer is titled by a run of the program that starts once the answer has ended.
    await app.waitFor(panelText(panel, 'Scripted title'), { what: 'the chat titled', timeoutMs: 120000 })
    await noProgramLeft(app)
  },
})

// What the user reads when a program is killed at a card, and when the model service refuses a question.
const failureTexts = (provider) => ({
  name: `${provider}: a program killed at a card, and a refused question, each say so once`,
  async run(app) {
    if (!project) project = await seedProject(app, [{ relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n' }])
    await openProject(app, project)
    await app.waitFor(`document.querySelector('.wq-concat .cm-content[aria-label="Edit main.tex"]')`, { what: 'main.tex in the editor', timeoutMs: 30000 })
    if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
    const panel = panelNamed('Writing assistant')
    await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
    await choose(app, panel, provider)

    await ask(app, panel, `[[model:call create_workspace_file {"rel_path":"killed-${provider}.md","content":"quokkas"}]] Notes.`)
    await app.waitForSelector(card, { timeoutMs: 60000 })
    for (const pid of programsRunning(app.env.HOME)) {
      try {
        process.kill(pid, 'SIGKILL')
      } catch {
        // Gone meanwhile.
      }
    }
    const ended = `${provider} stopped unexpectedly (signal 9)`
    await app.waitFor(panelText(panel, ended), { what: ended, timeoutMs: 30000 })
    console.log(`     screenshot: ${await app.screenshot(`real-${provider}-killed`)}`)

    await app.waitFor(answered(panel), { what: 'the composer ready', timeoutMs: 30000 })
    await ask(app, panel, '[[model:refuse 400]] Hello?')
    await app.waitFor(panelText(panel, "Couldn’t get a response."), { what: 'the failed turn', timeoutMs: 60000 })
    const shown = await app.execute(`return [...document.querySelectorAll('${panel} [data-role="assistant"]')].at(-1).innerText`)
    assert.equal(shown.split('Scripted refusal').length - 1, 1, `the refusal is not told once: ${shown}`)
    if (provider === 'claude') assert.ok(shown.includes('API Error: 400 Scripted refusal'), shown)
    // The service's message, not the JSON it came in.
    assert.ok(!shown.includes('{'), shown)
    await noProgramLeft(app)
  },
})

export const tests = [
  libraryTurns('claude'),
  libraryTurns('codex'),
  workspaceTurns('claude'),
  workspaceTurns('codex'),
  contextTour('claude'),
  contextTour('codex'),
  firstTurnStopped('claude'),
  firstTurnStopped('codex'),
  failureTexts('claude'),
  failureTexts('codex'),
  editorSelection('claude'),
  editorSelection('codex'),
  oneTitleRun('claude'),
  rateLimited('claude'),
  editCardInSight('claude'),
]
