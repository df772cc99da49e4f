// Ids, invites, project keys and colours of live sessions: pure functions over text.

export const COLLAB_PALETTE = ["#2563eb", "#db2777", "#16a34a", "#d97706", "#9333ea", "#0891b2"] as const
export const COLLAB_FLUSH_DELAY_MS = 1500
export const COLLAB_SYNC_TIMEOUT_MS = 15000

let idCounter = 0

/// The prefix, the time in milliseconds and a per-window counter, both in base 36.
export function newCollabId(prefix: string): string {
  idCounter += 1
  return `${prefix}-${Date.now().toString(36)}-${idCounter.toString(36)}`
}

/// 16 random bytes from the cryptographic source as 32 lowercase hexadecimal digits.
export function randomHex(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16))
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("")
}

export const newRoomId = () => `wq-${randomHex()}`

/// The last segment of the project root; rooms are claimed by it, so the same folder name on two machines matches.
export function projectKeyFromRoot(root: string | null | undefined): string {
  if (!root) return ""
  const segments = root.replace(/[/\\]+$/, "").split(/[/\\]/)
  return segments[segments.length - 1] || "project"
}

export type ParsedInvite = { roomId: string; secret: string | null }

/// "room#secret" (anything after a second "#" is ignored) or a bare room id; blank gives a new room.
export function parseInvite(invite: string | undefined): ParsedInvite {
  const text = (invite ?? "").trim()
  const hash = text.indexOf("#")
  const roomId = (hash < 0 ? text : text.slice(0, hash)).trim()
  const secret = hash < 0 ? null : text.slice(hash + 1).split("#")[0]
  return { roomId: roomId || newRoomId(), secret: secret || null }
}

export const inviteText = (roomId: string, secret: string) => (secret ? `${roomId}#${secret}` : roomId)

/// The sync server as the provider's host: without a web scheme and without trailing slashes.
export const serverHost = (server: string) => server.replace(/^https?:\/\//i, "").replace(/\/+$/, "")

export const paletteColor = (clientId: number) =>
  COLLAB_PALETTE[((clientId % COLLAB_PALETTE.length) + COLLAB_PALETTE.length) % COLLAB_PALETTE.length]

/// Peers choose their colours; anything but a plain hex colour could smuggle CSS into our styles.
export const isSafeColor = (color: unknown): color is string =>
  typeof color === "string" && /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(color)
