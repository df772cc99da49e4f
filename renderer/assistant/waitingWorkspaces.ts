// The manuscript folders whose writing assistant waits for the user's answer to a permission card: the rail marks
// them, so a card left waiting in a workspace is seen from every screen.
import { useMemo, useSyncExternalStore } from "react"
import { subscribeWaitingConversations, waitingConversationIds } from "./conversationStore"

// A workspace conversation's id: "chat-" + its history scope ("workspace:" + folder) + "-" + its local id.
const WORKSPACE_PREFIX = "chat-workspace:"
const LOCAL_ID = /-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i

/// The folder of a workspace conversation, else null.
export function workspaceRootOfConversation(id: string): string | null {
  if (!id.startsWith(WORKSPACE_PREFIX)) return null
  const rest = id.slice(WORKSPACE_PREFIX.length)
  const local = rest.match(LOCAL_ID)
  return local && local.index! > 0 ? rest.slice(0, local.index) : null
}

export function useWaitingWorkspaceRoots(): ReadonlySet<string> {
  const ids = useSyncExternalStore(subscribeWaitingConversations, waitingConversationIds, waitingConversationIds)
  return useMemo(
    () => new Set(ids.map(workspaceRootOfConversation).filter((root): root is string => root !== null)),
    [ids],
  )
}
