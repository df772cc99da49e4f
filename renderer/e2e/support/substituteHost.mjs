// The substitute host of browser tests: `window.__FENK_TEST_HOST__` is injected before the page's scripts
// and forwards every command to Node, where the test scripts the answers; events go the other way.

// Runs in the page. Must stay self-contained: Playwright serialises it.
function installPageHost({ global, platform }) {
  const listeners = new Map()
  const decode = (reply) => {
    if ("error" in reply) throw reply.error
    if ("bytes" in reply) return Uint8Array.from(atob(reply.bytes), (c) => c.charCodeAt(0)).buffer
    return reply.value
  }
  // As the desktop shell does, a marker key follows each press of the primary button, behind any keys typed before.
  window.addEventListener(
    "mousedown",
    (event) => {
      if (!event.isTrusted || event.button !== 0) return
      setTimeout(() => {
        for (const type of ["keydown", "keyup"]) window.dispatchEvent(new KeyboardEvent(type, { code: "F23", key: "F23" }))
      })
    },
    true,
  )
  window.__fenkE2eEmit = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload)
  }
  window[global] = {
    platform,
    invoke: (command, args) => window.__fenkE2eInvoke(command, args ?? {}).then(decode),
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set()
      listeners.set(event, set)
      const entry = (payload) => handler(payload)
      set.add(entry)
      return () => set.delete(entry)
    },
  }
}

function encodeReply(value) {
  if (value instanceof ArrayBuffer) value = new Uint8Array(value)
  if (value instanceof Uint8Array) return { bytes: Buffer.from(value).toString("base64") }
  return { value: value ?? null }
}

/// Answers of the commands every page asks for; `engine` is what startEngine returned, or null.
export function defaultCommands(engine) {
  return {
    engine_connection: () => (engine ? { baseUrl: engine.baseUrl, token: engine.token, state: "Ready" } : null),
    // No host status: the page probes the engine itself.
    engine_state: () => null,
  }
}

/// Installs the host on a page before it loads. `shell: true` poses as the desktop shell's own transport.
export async function installSubstituteHost(
  page,
  { commands = {}, engine = null, platform = "linux", shell = false } = {},
) {
  const table = { ...defaultCommands(engine), ...commands }
  const calls = []
  await page.exposeFunction("__fenkE2eInvoke", async (command, args) => {
    calls.push({ command, args })
    const answer = table[command]
    if (!answer) return { error: `Command ${command} not found` }
    try {
      return encodeReply(await answer(args))
    } catch (error) {
      return { error: typeof error === "string" ? error : String(error?.message ?? error) }
    }
  })
  await page.addInitScript(installPageHost, { global: shell ? "__FENK_HOST__" : "__FENK_TEST_HOST__", platform })
  return {
    calls,
    commands: table,
    callsOf: (command) => calls.filter((call) => call.command === command).map((call) => call.args),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__fenkE2eEmit(e, p), [event, payload]),
  }
}
