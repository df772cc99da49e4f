// Buttons found inside an element a script finds (a table row, a card), clicked as a pointer would.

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
