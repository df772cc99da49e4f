// A sync server for tests on 127.0.0.1, speaking what the session's provider speaks: WebSockets at
// /parties/<party>/<room>, Yjs sync and awareness messages, the room secret as the parameter "t". The first
// connection to a room sets its secret; a connection with another one is refused.
import { createServer } from "node:http"
import { decoding, encoding } from "lib0"
import * as awarenessProtocol from "y-protocols/awareness"
import * as syncProtocol from "y-protocols/sync"
import { WebSocketServer } from "ws"
import * as Y from "yjs"

const MESSAGE_SYNC = 0
const MESSAGE_AWARENESS = 1

function createRoom() {
  const doc = new Y.Doc()
  const awareness = new awarenessProtocol.Awareness(doc)
  awareness.setLocalState(null)
  const room = { doc, awareness, secret: null, clients: new Map() }
  const broadcast = (message) => {
    for (const socket of room.clients.keys()) if (socket.readyState === socket.OPEN) socket.send(message)
  }
  doc.on("update", (update) => {
    const encoder = encoding.createEncoder()
    encoding.writeVarUint(encoder, MESSAGE_SYNC)
    syncProtocol.writeUpdate(encoder, update)
    broadcast(encoding.toUint8Array(encoder))
  })
  awareness.on("update", ({ added, updated, removed }, socket) => {
    const owned = room.clients.get(socket)
    if (owned) {
      for (const id of added) owned.add(id)
      for (const id of removed) owned.delete(id)
    }
    const encoder = encoding.createEncoder()
    encoding.writeVarUint(encoder, MESSAGE_AWARENESS)
    encoding.writeVarUint8Array(
      encoder,
      awarenessProtocol.encodeAwarenessUpdate(awareness, [...added, ...updated, ...removed]),
    )
    broadcast(encoding.toUint8Array(encoder))
  })
  return room
}

function join(room, socket) {
  room.clients.set(socket, new Set())
  socket.on("message", (data, isBinary) => {
    if (!isBinary) return
    const decoder = decoding.createDecoder(new Uint8Array(data))
    const type = decoding.readVarUint(decoder)
    if (type === MESSAGE_SYNC) {
      const encoder = encoding.createEncoder()
      encoding.writeVarUint(encoder, MESSAGE_SYNC)
      syncProtocol.readSyncMessage(decoder, encoder, room.doc, socket)
      if (encoding.length(encoder) > 1) socket.send(encoding.toUint8Array(encoder))
    } else if (type === MESSAGE_AWARENESS) {
      awarenessProtocol.applyAwarenessUpdate(room.awareness, decoding.readVarUint8Array(decoder), socket)
    }
  })
  socket.on("close", () => {
    const owned = room.clients.get(socket)
    room.clients.delete(socket)
    if (owned?.size) awarenessProtocol.removeAwarenessStates(room.awareness, [...owned], null)
  })
  const step1 = encoding.createEncoder()
  encoding.writeVarUint(step1, MESSAGE_SYNC)
  syncProtocol.writeSyncStep1(step1, room.doc)
  socket.send(encoding.toUint8Array(step1))
  const present = [...room.awareness.getStates().keys()]
  if (present.length > 0) {
    const encoder = encoding.createEncoder()
    encoding.writeVarUint(encoder, MESSAGE_AWARENESS)
    encoding.writeVarUint8Array(encoder, awarenessProtocol.encodeAwarenessUpdate(room.awareness, present))
    socket.send(encoding.toUint8Array(encoder))
  }
}

/// Answers { host ("127.0.0.1:port"), url ("http://…"), rooms (room id → { doc, secret }), connections, close }.
export async function startCollabSyncServer({ party = "collab", port = 0 } = {}) {
  const rooms = new Map()
  const connections = []
  const http = createServer((_, response) => response.writeHead(404).end())
  const sockets = new WebSocketServer({ noServer: true })
  http.on("upgrade", (request, socket, head) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1")
    const match = /^\/parties\/([^/]+)\/([^/]+)$/.exec(url.pathname)
    if (!match || decodeURIComponent(match[1]) !== party) return void socket.destroy()
    const roomId = decodeURIComponent(match[2])
    const secret = url.searchParams.get("t") ?? ""
    connections.push({ roomId, secret })
    if (!rooms.has(roomId)) rooms.set(roomId, createRoom())
    const room = rooms.get(roomId)
    room.secret ??= secret
    if (room.secret !== secret) {
      socket.end("HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n")
      return
    }
    sockets.handleUpgrade(request, socket, head, (ws) => join(room, ws))
  })
  await new Promise((resolve) => http.listen(port, "127.0.0.1", resolve))
  const host = `127.0.0.1:${http.address().port}`
  return {
    host,
    url: `http://${host}`,
    rooms,
    connections,
    async close() {
      for (const client of sockets.clients) client.terminate()
      sockets.close()
      http.closeAllConnections()
      await new Promise((resolve) => http.close(() => resolve()))
      for (const room of rooms.values()) room.doc.destroy()
    },
  }
}
