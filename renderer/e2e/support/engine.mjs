// Starts the real fenk-engine on loopback for a browser test: fresh tokens, its own data folder, and the
// test page's origin allowed for CORS. Resolves once the handshake line named the port.
import { spawn } from "node:child_process"
import { randomBytes } from "node:crypto"
import { existsSync } from "node:fs"
import { mkdtemp, rm } from "node:fs/promises"
import { tmpdir } from "node:os"
import { dirname, join, resolve } from "node:path"
import { createInterface } from "node:readline"
import { fileURLToPath } from "node:url"

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../../..")
const HANDSHAKE = "WQ_ENGINE_HANDSHAKE "
const START_LIMIT_MS = 15000

export function engineBinary() {
  return process.env.FENK_ENGINE_BIN ?? join(REPO, "build/engine/fenk-engine")
}

/// `dataDir` starts it on the data of an earlier engine (a launch after the last one), which `stop` then keeps.
export async function startEngine({ allowedOrigins = [], env = {}, dataDir: given } = {}) {
  const binary = engineBinary()
  if (!existsSync(binary))
    throw new Error(`fenk-engine is not built (${binary}); build it with cmake --build build --target fenk-engine`)
  const token = randomBytes(24).toString("hex")
  const fsToken = randomBytes(24).toString("hex")
  const dataDir = given ?? (await mkdtemp(join(tmpdir(), "fenk-e2e-engine-")))
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      FENK_ENGINE_HOST: "127.0.0.1",
      FENK_ENGINE_PORT: "0",
      FENK_ENGINE_TOKEN: token,
      FENK_FS_TOKEN: fsToken,
      FENK_ENGINE_DATA_DIR: dataDir,
      FENK_ENGINE_ALLOWED_ORIGINS: allowedOrigins.join(","),
      FENK_ENABLE_NETWORK_CATALOGS: "0",
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  })
  let stderr = ""
  child.stderr.on("data", (chunk) => (stderr = (stderr + chunk).slice(-2000)))
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })))

  const lines = createInterface({ input: child.stdout })
  const port = await new Promise((resolvePort, reject) => {
    const timer = setTimeout(() => reject(new Error("fenk-engine printed no handshake within 15 s")), START_LIMIT_MS)
    lines.on("line", (line) => {
      if (!line.startsWith(HANDSHAKE)) return
      clearTimeout(timer)
      try {
        resolvePort(JSON.parse(line.slice(HANDSHAKE.length)).port)
      } catch {
        reject(new Error(`fenk-engine handshake is not JSON: ${line}`))
      }
    })
    exited.then(({ code, signal }) => {
      clearTimeout(timer)
      reject(new Error(`fenk-engine exited (${code ?? signal}) before its handshake: ${stderr.trim()}`))
    })
  })
  // Keep reading standard output so the engine never blocks on a full pipe.
  lines.on("line", () => {})

  return {
    baseUrl: `http://127.0.0.1:${port}`,
    token,
    fsToken,
    dataDir,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM")
        const done = await Promise.race([exited, new Promise((r) => setTimeout(() => r(null), 3000))])
        if (!done) {
          child.kill("SIGKILL")
          await exited
        }
      }
      if (!given) await rm(dataDir, { recursive: true, force: true })
    },
  }
}

/// The engine answers 503 until it has warmed up: waits for its /health to say ready.
export async function engineReady(engine) {
  for (let tries = 0; tries < 100; tries++) {
    const health = await fetch(`${engine.baseUrl}/health`).then(
      (reply) => reply.json(),
      () => null,
    )
    if (health?.ready) return
    await new Promise((done) => setTimeout(done, 100))
  }
  throw new Error("the engine did not become ready")
}
