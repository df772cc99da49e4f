export type HostPlatform = "darwin" | "win32" | "linux"

/// The substitute host's platform when it names one we know; otherwise guessed from the user agent.
export function detectPlatform(hostPlatform: unknown, userAgent: string): HostPlatform {
  if (hostPlatform === "darwin" || hostPlatform === "win32" || hostPlatform === "linux") return hostPlatform
  const agent = userAgent.toLowerCase()
  if (agent.includes("mac") || agent.includes("iphone") || agent.includes("ipad")) return "darwin"
  if (agent.includes("win")) return "win32"
  return "linux"
}
