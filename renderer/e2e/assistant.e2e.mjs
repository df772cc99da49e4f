import assert from "node:assert/strict"
import { readFileSync } from "node:fs"
import { mkdtemp, readFile, realpath, rm, writeFile } from "node:fs/promises"
import { tmpdir } from "node:os"
import { join } from "node:path"
import { engineReady } from "./support/engine.mjs"
import { test } from "./support/harness.mjs"

const SCRIPTED = { FENK_ENGINE_SCRIPTED_AGENT: "1" }

async function engineCall(engine, path, body) {
  const reply = await fetch(`${engine.baseUrl}${path}`, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${engine.token}`,
      "X-WQ-Fs-Token": engine.fsToken,
      "Content-Type": "application/json",
    },
    body: JSON.stringify(body),
  })
  assert.equal(reply.status, 200, `${path}: ${await reply.clone().text()}`)
  return reply.json()
}

/// The app on a section with the Fenk AI panel open; answers the panel.
async function openAssistant(context, { env = {}, section = "Library" } = {}) {
  const engine = await context.startEngine({ env: { ...SCRIPTED, ...env } })
  await engineReady(engine)
  const { page, errors } = await context.openApp({ engine })
  await page.getByRole("button", { name: section, exact: true }).first().click()
  await page.getByRole("button", { name: "Open Fenk AI" }).click()
  const panel = page.getByTestId("assistant-panel")
  await panel.waitFor()
  return { engine, page, errors, panel }
}

async function ask(panel, text) {
  const field = panel.getByRole("textbox", { name: "Message" })
  await field.fill(text)
  await field.press("Enter")
}

const userMessages = (panel) => panel.locator('[data-role="user"]')
const answers = (panel) => panel.locator('[data-role="assistant"]')

test(
  "an answer streams with its tool rows and folds them when done; the slow model is picked from the menu",
  async (context) => {
    const { panel, errors } = await openAssistant(context)
    await panel.getByRole("button", { name: "Codex" }).click()
    const menu = panel.getByRole("menu", { name: "Models" })
    // The models come from the engine after the panel opens, and the menu may show before them.
    for (const group of ["Anthropic", "OpenAI"]) await menu.getByRole("group", { name: group }).waitFor()
    assert.deepEqual(await menu.getByRole("group").evaluateAll((g) => g.map((e) => e.getAttribute("aria-label"))), [
      "Anthropic",
      "OpenAI",
    ])
    await menu.getByRole("group", { name: "OpenAI" }).getByRole("menuitemradio", { name: "Scripted (slow)" }).click()
    await panel.getByRole("button", { name: "Scripted (slow)" }).waitFor()

    await ask(panel, "What is new in retrieval?")
    await panel.getByText("Working", { exact: true }).waitFor()
    const tool = panel.getByTestId("assistant-tool-row").filter({ hasText: "Searching papers" })
    await tool.and(panel.locator('[data-status="completed"]')).waitFor()
    // Mid-stream: the Stop button stands in for Send and only part of the answer is there.
    await panel.getByText("Scripted answer").waitFor()
    assert.equal(await panel.getByRole("button", { name: "Stop" }).count(), 1)
    assert.equal(await panel.getByText("No language model ran.").count(), 0)

    await panel.getByText("No language model ran.").waitFor({ timeout: 10000 })
    await panel.getByRole("button", { name: "Send" }).waitFor()
    await panel.getByText(/^Worked for \d+s$/).waitFor()
    assert.equal(await tool.count(), 0, "the finished group is folded")
    await panel.getByText(/^Worked for/).click()
    // The search's input and output carry no text member: the details open empty rather than inventing one.
    await panel.getByRole("button", { name: "Show details" }).click()
    await panel.getByRole("button", { name: "Hide details" }).waitFor()
    assert.equal(await answers(panel).count(), 1)
    assert.deepEqual(errors, [])
  },
  { timeoutMs: 60000 }, // The slow model's answer takes about ten seconds to arrive.
)

test("Stop ends a hanging turn and Continue resumes it without a new user message", async (context) => {
  const { panel, errors } = await openAssistant(context, { section: "Plan" })
  await ask(panel, "[[script:hang]] Take your time")
  await panel.getByText("Waiting").waitFor()
  await panel.getByRole("button", { name: "Stop" }).click()
  await panel.getByText("Response stopped.").waitFor()
  await panel.getByRole("button", { name: "Continue" }).click()
  await panel.getByText("You asked: “Continue.”.").waitFor({ timeout: 10000 })
  assert.equal(await userMessages(panel).count(), 1)
  assert.equal(await panel.getByText("Response stopped.").count(), 0)
  assert.deepEqual(errors, [])
})

test("a retryable failure offers Retry, which replaces the failed answer instead of adding one", async (context) => {
  const { panel, errors } = await openAssistant(context, { section: "Venues" })
  await ask(panel, "[[script:error-retryable]] Find venues")
  await panel.getByText("Couldn’t get a response.").waitFor()
  await panel.getByText("stream disconnected: socket hang up").waitFor()
  await panel.getByRole("button", { name: "Retry" }).click()
  await panel.getByText("Couldn’t get a response.").waitFor()
  assert.equal(await userMessages(panel).count(), 1)
  assert.equal(await answers(panel).count(), 1)
  assert.deepEqual(errors, [])
})

test("the permission card, in its warning tone with its diff wrapped inside the panel, edits the project file on Allow", async (context) => {
  const root = await realpath(await mkdtemp(join(tmpdir(), "fenk-e2e-assistant-")))
  const longLine = "Quokkas ".repeat(60).trim()
  try {
    await writeFile(
      join(root, "main.tex"),
      `\\documentclass{article}\n\\begin{document}\n${longLine}\n\\end{document}\n`,
    )
    const engine = await context.startEngine({ env: SCRIPTED })
    await engineReady(engine)
    await engineCall(engine, "/v1/fs/authorize", { root })
    await engineCall(engine, "/v1/manuscripts", { title: "Thesis", root, status: "drafting" })
    const file = (relPath) => ({ name: relPath, type: "file", path: relPath, editable: true })
    const { page, errors } = await context.openApp({
      engine,
      commands: {
        project_open_root: ({ root: asked }) => ({ root: asked, name: "Thesis", tree: [file("main.tex")] }),
        project_tree: () => [file("main.tex")],
        project_read: ({ relPath }) => readFileSync(join(root, relPath), "utf8"),
      },
    })
    const rail = page.getByRole("navigation", { name: "Sections" })
    await rail.getByRole("button", { name: "Thesis" }).click({ timeout: 15000 })
    await page.getByRole("button", { name: "Open Fenk AI" }).click()
    const panel = page.getByTestId("assistant-panel")
    await panel.getByText("Writing assistant").waitFor()

    await ask(panel, "[[script:permission]] Mark the file")
    const card = panel.getByTestId("agent-permission-card")
    await card.getByText("Edit main.tex?").waitFor()
    await card.getByText("% Edited by the scripted assistant").waitFor()
    const look = await card.evaluate((element) => {
      const pre = element.querySelector("pre")
      const style = getComputedStyle(element)
      return {
        border: style.borderTopColor,
        warning: getComputedStyle(document.documentElement).getPropertyValue("--color-warning").trim(),
        wrapped: pre.scrollWidth <= pre.clientWidth + 1 && element.scrollWidth <= element.clientWidth + 1,
      }
    })
    assert.equal(
      look.border,
      "rgb(255, 159, 10)",
      `the card's border is ${look.border}, the warning colour ${look.warning}`,
    )
    assert.equal(look.wrapped, true, "the diff runs out of the panel")
    await card.getByRole("button", { name: "Allow", exact: true }).click()
    await panel.getByText("I added one comment line to main.tex.").waitFor()
    assert.equal(await card.count(), 0)
    const text = await readFile(join(root, "main.tex"), "utf8")
    assert.match(text, /^\\documentclass\{article\}\n% Edited by the scripted assistant\n/)
    assert.deepEqual(errors, [])
  } finally {
    await rm(root, { recursive: true, force: true })
  }
})

test("with no provider installed the composer is off, says why, and the model menu has no models", async (context) => {
  const { panel, errors } = await openAssistant(context, {
    env: { FENK_ENGINE_SCRIPTED_PROVIDERS: "codex=not-installed,claude=not-installed" },
  })
  await panel.getByText("codex not found on this machine").waitFor()
  const field = panel.getByRole("textbox", { name: "Message" })
  assert.equal(await field.isDisabled(), true)
  assert.equal(await field.getAttribute("placeholder"), "Sign in to your AI provider to start chatting…")
  assert.equal(await panel.getByRole("button", { name: "Send" }).isDisabled(), true)
  await panel.getByRole("button", { name: "Codex" }).click()
  await panel.getByText("No models — sign in to Codex or Claude.").waitFor()
  await panel.page().keyboard.press("Escape")
  assert.equal(await panel.getByRole("menu", { name: "Models" }).count(), 0)
  assert.deepEqual(errors, [])
})

test("the history lists the scope's conversations by their model titles, renames one, deletes one, and keeps them over a reload", async (context) => {
  const { page, panel, errors } = await openAssistant(context)
  await ask(panel, "Summarise transformer scaling laws")
  await panel
    .getByRole("button", { name: "Rename chat" })
    .filter({ hasText: "Chat about Summarise transformer scaling" })
    .waitFor({ timeout: 15000 })
  await panel.getByRole("button", { name: "New chat" }).click()
  await panel.getByText("What should we look into?").waitFor()
  await ask(panel, "Compare retrieval methods today")
  await panel
    .getByRole("button", { name: "Rename chat" })
    .filter({ hasText: "Chat about Compare retrieval methods" })
    .waitFor({ timeout: 15000 })

  await panel.getByRole("button", { name: "Chat history" }).click()
  const history = page.getByRole("dialog", { name: "Conversation history" })
  await history.getByRole("button", { name: "Rename Chat about Compare retrieval methods" }).click()
  const field = history.getByRole("textbox", { name: "Chat title" })
  await field.fill("Retrieval notes")
  await field.press("Enter")
  await history.getByText("Retrieval notes").waitFor()
  await history.getByRole("button", { name: "Delete Chat about Summarise transformer scaling" }).click()
  const confirm = page.getByRole("dialog", { name: 'Delete "Chat about Summarise transformer scaling"?' })
  await confirm.getByText("This conversation can't be recovered.").waitFor()
  await confirm.getByRole("button", { name: "Delete" }).click()
  await history.getByText("Chat about Summarise transformer scaling").waitFor({ state: "detached" })
  await history.getByRole("searchbox", { name: "Search chats..." }).fill("quantum")
  await history.getByText('No chats match "quantum".').waitFor()

  await page.reload()
  await page.getByRole("button", { name: "Library", exact: true }).first().click()
  await panel.waitFor() // The sections' panel stays open over a restart.
  await panel.getByRole("button", { name: "Chat history" }).click()
  await history.getByText("Retrieval notes").waitFor()
  assert.equal(await history.getByText("Chat about Summarise transformer scaling").count(), 0)
  assert.deepEqual(errors, [])
})
