// Buttons found inside an element a script finds (a table row, a card), clicked as a pointer would, the
// Settings dialog opened on a section from the profile menu, and a scrolling area's movement waited out.

/// The script that finds the button inside `scope` (a script answering an element) whose text is `text`.
export const buttonNamed = (scope, text) =>
  `[...(${scope})?.querySelectorAll('button') ?? []].find((button) => button.textContent.trim() === ${JSON.stringify(text)})`

/// Clicks that button as a pointer would, once it is there.
export async function clickButton(app, scope, text) {
  await app.waitFor(buttonNamed(scope, text), { what: `the button "${text}"` })
  await app.execute(`${buttonNamed(scope, text)}.setAttribute('data-test-click', ''); return null`)
  await app.click('[data-test-click]')
  await app.execute(`document.querySelector('[data-test-click]')?.removeAttribute('data-test-click'); return null`)
}

/// Opens Settings from the profile menu on `section` ("Account", "About", …).
export async function openSettingsOn(app, section) {
  const dialog = '[role="dialog"][aria-label="Settings"]'
  await app.waitForSelector('button[aria-label="Profile"]')
  await app.click('button[aria-label="Profile"]')
  await app.waitForSelector('[role="dialog"][aria-label="Profile"] [role="menuitem"]')
  await app.execute(`[...document.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent === 'Settings').click()`)
  await app.waitForSelector(dialog)
  await app.execute(`[...document.querySelectorAll('${dialog} nav button')].find((b) => b.textContent.startsWith('${section}')).click()`)
  await app.waitFor(`document.querySelector('${dialog} h2')?.textContent === '${section}'`, { what: `the ${section} section` })
}

/// The script that clicks the first `selector` element whose text holds `text`, answering whether there was one.
export const clickByText = (selector, text) =>
  `const target = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.includes(${JSON.stringify(text)}))
   if (!target) return false
   target.click()
   return true`

/// Opens the Library's import dialog and its file picker (the test's FENK_E2E_PICK_IMPORTS answer it).
export async function chooseImportFiles(app) {
  if (!(await app.execute(clickByText('button', 'Import references')))) throw new Error('no Import references button')
  await app.waitForSelector('[role="dialog"][aria-label="Import references"]')
  if (!(await app.execute(clickByText('[role="dialog"] button', 'Choose files')))) throw new Error('no Choose files button')
}

/// Opens the Library's assistant in its Agent tab; answers the panel's selector.
export async function openLibraryAssistant(app) {
  await app.click('button[aria-label="Library"]')
  await app.waitFor(`document.querySelector('[aria-label="Open Fenk AI"], [aria-label="Hide Fenk AI"]')`, { what: 'the Library' })
  if (await app.execute(`return Boolean(document.querySelector('[aria-label="Open Fenk AI"]'))`)) await app.click('[aria-label="Open Fenk AI"]')
  const agentTab = `[...document.querySelectorAll('.kit-tab__button')].find((tab) => tab.textContent.trim() === 'Agent')`
  await app.waitFor(agentTab, { what: 'the Agent tab' })
  await app.execute(`${agentTab}.click()`)
  const panel = '[data-testid="assistant-panel"][aria-label="Library assistant"]'
  await app.waitForSelector(`${panel} textarea[aria-label="Message"]`)
  return panel
}

/// Answers true once the scrolling area `area` (a script answering an element) has stood still for ten frames in a
/// row, false when there is no such area: a jump's or a key's smooth scrolling is over.
export const stillFrames = (app, area) =>
  app.executeAsync(`const done = arguments[0], area = ${area}
    if (!area) return done(false)
    let last = area.scrollTop, still = 0
    const look = () => {
      still = area.scrollTop === last ? still + 1 : 0
      last = area.scrollTop
      if (still >= 10) done(true)
      else requestAnimationFrame(look)
    }
    requestAnimationFrame(look)`)
