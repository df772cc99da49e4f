// The assistant in the real window running the user's own agent program: the stand-in `claude` of tests/agents,
// first on PATH and signed in, and no scripted switch. A Library question streams an answer whose citation chip
// opens the cited page; in a manuscript's workspace an edit shows the permission card, Allow writes it and the open
// editor shows the change, the program's build and saved version are the project's own, and Stop ends the program.
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { engineCall, waitForEngine } from './engine_calls.mjs'
import { call, openProject, seedProject } from './support/project.mjs'
import { buttonNamed, clickButton } from './support/ui.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const standIns = join(here, '../agents')
const quokkas = join(here, '../../renderer/reader/fixtures/paper/main.pdf')

export const environment = (env) => {
  // Signed in as `claude auth status` reads it.
  mkdirSync(join(env.HOME, '.claude'), { recursive: true })
  writeFileSync(join(env.HOME, '.claude', '.credentials.json'), '{"claudeAiOauth":{}}')
  return {
    PATH: `${standIns}:${env.PATH}`,
    FENK_MANUSCRIPTS_DIR: join(env.HOME, 'Manuscripts'),
    AGENT_STAND_IN_LOG: join(env.HOME, 'agent-runs.jsonl'),
  }
}

// The processes of a process group that are still alive.
function groupMembers(group) {
  const members = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      if (Number(pgrp) === group && state !== 'Z') members.push(Number(entry))
    } catch {
      // Gone meanwhile.
    }
  }
  return members
}

const lastRun = (app) => readFileSync(app.env.AGENT_STAND_IN_LOG, 'utf8').trim().split('\n').map((line) => JSON.parse(line)).filter((run) => run.tools).at(-1)



const card = '[data-testid="agent-permission-card"]'
const panelNamed = (name) => `[data-testid="assistant-panel"][aria-label="${name}"]`
const panelText = (panel, text) => `document.querySelector('${panel}')?.innerText.includes(${JSON.stringify(text)})`
const editor = `document.querySelector('.wq-concat .cm-content[aria-label="Edit main.tex"]')`
const editorText = `[...(${editor}?.querySelectorAll('.cm-line') ?? [])].map((line) => line.textContent).join('\\n')`

// Chooses Claude's default model in the panel's model menu, as a user whose default agent is Codex would.
async function chooseClaude(app, panel) {
  await app.waitFor(`document.querySelector('${panel} .assistant-model__button')`, { what: 'the model menu' })
  await app.click(`${panel} .assistant-model__button`)
  const item = `document.querySelector('[role="menu"] [role="group"][aria-label="Anthropic"] [role="menuitemradio"]')`
  await app.waitFor(item, { what: "Claude's models" })
  await app.execute(`${item}.click()`)
  await app.waitFor(`document.querySelector('${panel} .assistant-model__button')?.textContent.includes('Claude')`, { what: 'Claude chosen' })
}

export const tests = [
  {
    name: "a Library question is answered by the user's own claude, with a citation chip from the library",
    async run(app) {
      const engine = await waitForEngine(app)
      const providers = await engineCall(engine, 'GET', '/v1/agent/providers')
      assert.equal(providers.find((p) => p.id === 'claude').status, 'ready', JSON.stringify(providers))
      const { paper } = await engineCall(engine, 'POST', '/v1/references', { title: 'Quokkas of Rottnest Island' })
      const stored = await call(app, 'library_store_pdf', { paperId: paper.paper_id, sourcePath: quokkas })
      await engineCall(engine, 'POST', '/v1/index/paper', { paper_id: paper.paper_id, file_path: stored.path, background: false })

      await app.click('button[aria-label="Library"]')
      await app.waitFor(`document.querySelector('[aria-label="Open Fenk AI"]')`, { what: 'the Library' })
      await app.click('[aria-label="Open Fenk AI"]')
      const agentTab = `[...document.querySelectorAll('.kit-tab__button')].find((tab) => tab.textContent.trim() === 'Agent')`
      await app.waitFor(agentTab, { what: 'the Agent tab' })
      await app.execute(`${agentTab}.click()`)
      const panel = panelNamed('Library assistant')
      await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
      await chooseClaude(app, panel)
      // The composer takes keys once the providers' status has come.
      await app.waitFor(`!document.querySelector('${panel} textarea[aria-label="Message"]')?.disabled`, { what: 'the composer enabled' })
      await app.type(`${panel} textarea[aria-label="Message"]`, 'What do quokkas on Rottnest Island eat?\uE007')
      await app.waitFor(panelText(panel, 'Your library supports this'), { what: 'the streamed answer', timeoutMs: 30000 })
      await app.waitFor(`document.querySelector('${panel} .answer-chip--button')`, { what: 'the citation chip' })
      await app.waitFor(`document.querySelector('${panel} button[aria-label="Send"]')`, { what: 'the answer to end' })
      console.log(`     screenshot: ${await app.screenshot('agent-program-library-answer')}`)
    },
  },
  {
    name: 'in a workspace its edit asks first, Allow writes it, the editor shows it, and its saved version is the project\'s',
    async run(app) {
      const root = await seedProject(app, [
        { relPath: 'main.tex', content: '\\documentclass{article}\n\\begin{document}\nQuokkas smile.\n\\end{document}\n' },
      ])
      await openProject(app, root)
      await app.waitFor(`${editorText}.includes('Quokkas smile.')`, { what: 'main.tex in the editor' })
      await app.click('[aria-label="Open Fenk AI"]')
      const panel = panelNamed('Writing assistant')
      await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
      await chooseClaude(app, panel)
      const main = join(root, 'main.tex')
      const draft = readFileSync(main, 'utf8')
      await app.type(`${panel} textarea[aria-label="Message"]`, '[[stand-in:edit]] Add a comment to the manuscript.\uE007')
      await app.waitForSelector(card, { timeoutMs: 30000 })
      assert.ok(await app.execute(`return document.querySelector('${card}').innerText.includes('Edit main.tex?')`))
      assert.ok(await app.execute(`return document.querySelector('${card}').innerText.includes('% Edited by the Claude stand-in')`))
      assert.equal(readFileSync(main, 'utf8'), draft, 'the file changed before the answer')
      console.log(`     screenshot: ${await app.screenshot('agent-program-permission-card')}`)
      await app.click(`${card} .agent-permission__actions button`)
      await app.waitFor(panelText(panel, 'I added one comment line to main.tex.'), { what: 'the answer after Allow' })
      assert.equal(readFileSync(main, 'utf8'), draft.replace('\n', '\n% Edited by the Claude stand-in\n'))
      await app.waitFor(`${editorText}.includes('% Edited by the Claude stand-in')`, { what: "the program's line in the editor" })

      await app.type(`${panel} textarea[aria-label="Message"]`, '[[stand-in:compile]] Does it build?\uE007')
      await app.waitFor(panelText(panel, 'The manuscript builds ('), { what: 'the build through the shell', timeoutMs: 120000 })
      // The program's edit gets an automatic version of its own, a little later: once it has it, a change of the
      // writer's own, made in another editor, is what the checkpoint has to keep.
      for (const deadline = Date.now() + 15000; (await call(app, 'project_list_versions', { root }))[0]?.kind !== 'auto'; ) {
        assert.ok(Date.now() < deadline, "the program's edit has its automatic version")
        await new Promise((done) => setTimeout(done, 200))
      }
      writeFileSync(main, readFileSync(main, 'utf8').replace('Quokkas smile.', 'Quokkas smile widely.'))
      await app.type(`${panel} textarea[aria-label="Message"]`, '[[stand-in:checkpoint]] Save a version.\uE007')
      await app.waitFor(panelText(panel, 'I saved the version'), { what: 'the saved version', timeoutMs: 30000 })
      const versions = await call(app, 'project_list_versions', { root })
      assert.ok(versions[0].message.includes('Checkpoint by the stand-in'), JSON.stringify(versions))
      console.log(`     screenshot: ${await app.screenshot('agent-program-workspace')}`)
    },
  },
  {
    name: 'Stop ends the program and everything it started',
    async run(app) {
      const panel = panelNamed('Writing assistant')
      await app.type(`${panel} textarea[aria-label="Message"]`, '[[stand-in:slow]] Take your time.\uE007')
      await app.waitFor(panelText(panel, 'word 2'), { what: 'the slow answer streaming', timeoutMs: 30000 })
      const group = lastRun(app).pid
      assert.ok(groupMembers(group).length >= 2, 'the program and the helper it started')
      await app.click(`${panel} button[aria-label="Stop"]`)
      await app.waitFor(panelText(panel, 'Response stopped.'), { what: 'the stopped banner' })
      const deadline = Date.now() + 5000
      while (groupMembers(group).length > 0 && Date.now() < deadline) await new Promise((done) => setTimeout(done, 100))
      assert.deepEqual(groupMembers(group), [], 'processes of the stopped turn are left')
    },
  },
  {
    name: "the venue finder proposes the program's venues from the catalogue",
    async run(app) {
      const engine = await waitForEngine(app)
      const title = 'Graph neural networks for molecular property prediction'
      const record = await engineCall(engine, 'POST', '/v1/manuscripts', { title, root: null, status: 'drafting' })
      await engineCall(engine, 'PATCH', `/v1/manuscripts/${record.manuscript_id}`, { venue_name: 'Old Venue' })
      // The record was made behind the app's back: a reload reads it the way a new start would.
      await app.reload('button[aria-label="Plan"]')
      await app.click('button[aria-label="Plan"]')
      const row = `[...document.querySelectorAll('[aria-label="Deadlines"] [role="row"]')].find((row) => row.textContent.includes(${JSON.stringify(title)}))`
      // A click while the list still settles after the reload can land on a row about to be replaced: try again.
      for (let tries = 0; ; tries++) {
        await clickButton(app, row, 'Old Venue')
        try {
          await app.waitFor(buttonNamed('document', 'Set venue by AI'), { what: 'the venue popover', timeoutMs: 5000 })
          break
        } catch (error) {
          if (tries === 2) throw error
        }
      }
      await clickButton(app, 'document', 'Set venue by AI')
      const dialog = '[role="dialog"][aria-label="Set venue by AI"]'
      await app.waitFor(`document.querySelectorAll('${dialog} .venue-finder__card').length === 3`, { what: 'three candidate cards', timeoutMs: 30000 })
      console.log(`     screenshot: ${await app.screenshot('agent-program-venue-finder')}`)
      assert.equal(lastRun(app).program, 'claude')
    },
  },
]
