// The sync server the user named, kept in local storage; empty means sessions run local-only.
import { readText, writeText } from "../../core/stores/storage"

export const COLLAB_SERVER_KEY = "wq.collab.server"

export const readCollabServer = () => (readText(COLLAB_SERVER_KEY) ?? "").trim()

export const writeCollabServer = (server: string) => writeText(COLLAB_SERVER_KEY, server.trim())
