// Small moves of a user in the real window that several tests share.

/// Types `text` into the element `selector` finds, as keys; "\uE007" is Enter.
export async function type(app, selector, text) {
  const id = await app.find(selector)
  await app.driver.request('POST', `${app.session}/element/${id}/value`, { text })
}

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
