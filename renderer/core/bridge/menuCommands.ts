// The shell sends menu clicks as `menu:command` with the item's id; screens subscribe through the bridge.
import type { Emitter } from "./emitter"

export const CHECK_FOR_UPDATES = "check-for-updates"

export const UPDATE_MESSAGE =
  "Automatic updates aren’t enabled in this build yet — they’ll arrive in an upcoming release. For now, download new versions from our releases page."

export function updateMessageTitle(version: string) {
  return "Check for Updates — Fenk " + version
}

/// Routes one `menu:command` payload: ignored, the update message, or a subscriber id.
export function routeMenuCommand(payload: unknown, emitter: Emitter<string>, showUpdateMessage: () => void) {
  if (typeof payload !== "string" || payload === "") return
  if (payload === CHECK_FOR_UPDATES) showUpdateMessage()
  else emitter.emit(payload)
}

export async function showUpdateMessage(invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>) {
  let version = ""
  try {
    const answer = await invoke("plugin:app|version", {})
    if (typeof answer === "string") version = answer
  } catch {
    // The title then ends with "Fenk ".
  }
  await invoke("plugin:dialog|message", { title: updateMessageTitle(version), message: UPDATE_MESSAGE, kind: "info" })
}
