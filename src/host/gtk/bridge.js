// Injected by the host at document start into the top frame of the window. Gives the page the command bridge
// (window.__FENK_HOST__) and host events, and sends web links clicked with Ctrl or Shift, or aimed at a new
// window, to the system browser.
(() => {
  'use strict'
  if (window.__FENK_HOST__) return

  // A custom scheme's Content-Type is invisible to fetch, so the host names the reply's kind in its own header.
  const REPLY_KIND = 'X-Fenk-Reply'
  // A JSON answer with bytes after it (a compile's PDF): the JSON text's length, and the member the bytes go under.
  const JSON_LENGTH = 'X-Fenk-Json-Length'
  const BYTES_MEMBER = 'X-Fenk-Bytes-Member'
  const listeners = new Map()

  async function invoke(name, args) {
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args)
    const url = 'ipc://localhost/' + encodeURIComponent(String(name)) + (raw ? '?body=raw' : '')
    // A plain text body keeps the request simple: no CORS preflight to the ipc scheme.
    const body = raw ? args : JSON.stringify(args === undefined || args === null ? {} : args)
    let response
    try {
      response = await fetch(url, { method: 'POST', body, cache: 'no-store' })
    } catch (error) {
      throw 'cannot reach the host: ' + (error && error.message ? error.message : String(error))
    }
    const kind = response.headers.get(REPLY_KIND)
    if (kind === 'error' || !response.ok) throw await response.text()
    if (kind === 'raw') return await response.arrayBuffer()
    if (kind === 'json+bytes') {
      const body = await response.arrayBuffer()
      const length = Number(response.headers.get(JSON_LENGTH))
      const value = JSON.parse(new TextDecoder().decode(new Uint8Array(body, 0, length)))
      value[response.headers.get(BYTES_MEMBER)] = new Uint8Array(body, length)
      return value
    }
    const text = await response.text()
    return text === '' ? null : JSON.parse(text)
  }

  function listen(event, handler) {
    let handlers = listeners.get(event)
    if (!handlers) {
      handlers = new Set()
      listeners.set(event, handlers)
    }
    // A wrapper per subscription, so the same handler subscribed twice is unsubscribed once.
    const entry = (payload) => handler(payload)
    handlers.add(entry)
    return () => {
      handlers.delete(entry)
    }
  }

  function dispatch(event, payload) {
    const handlers = listeners.get(event)
    if (!handlers) return
    for (const handler of [...handlers]) {
      try {
        handler(payload)
      } catch (error) {
        console.error('[host] listener of ' + event + ' failed:', error)
      }
    }
  }

  const host = Object.freeze({ invoke, listen, platform: 'linux' })
  Object.defineProperty(window, '__FENK_HOST__', { value: host, enumerable: false, writable: false, configurable: false })
  Object.defineProperty(window, '__FENK_HOST_DISPATCH__', { value: dispatch, enumerable: false, writable: false, configurable: false })

  const EXTERNAL_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:']
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null
    if (!link) return
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return
    let url
    try {
      url = new URL(link.href, document.baseURI)
    } catch {
      return
    }
    if (!EXTERNAL_SCHEMES.includes(url.protocol)) return
    event.preventDefault()
    invoke('plugin:opener|open_url', { url: url.href }).catch((error) => console.error('[host] cannot open ' + url.href + ':', error))
  })
})()
