// A real HTTP server on 127.0.0.1 for tests of the engine client; each test scripts its own replies.
import { createServer, type IncomingMessage, type ServerResponse } from "node:http"
import type { AddressInfo } from "node:net"

export type LoopbackRequest = { method: string; url: string; headers: IncomingMessage["headers"]; body: string }

export type LoopbackServer = {
  baseUrl: string
  requests: LoopbackRequest[]
  close(): Promise<void>
}

export async function startLoopbackServer(
  handle: (request: LoopbackRequest, response: ServerResponse) => void,
): Promise<LoopbackServer> {
  const requests: LoopbackRequest[] = []
  const server = createServer((incoming, response) => {
    let body = ""
    incoming.setEncoding("utf8")
    incoming.on("data", (chunk) => (body += chunk))
    incoming.on("end", () => {
      const request = { method: incoming.method ?? "", url: incoming.url ?? "", headers: incoming.headers, body }
      requests.push(request)
      handle(request, response)
    })
  })
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve))
  const { port } = server.address() as AddressInfo
  return {
    baseUrl: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections()
        server.close(() => resolve())
      }),
  }
}
