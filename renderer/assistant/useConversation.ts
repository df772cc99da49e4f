// One conversation of the shared store, for a component: its state and the turn actions bound to it.
import { useCallback, useEffect, useMemo, useSyncExternalStore } from "react"
import type { PermissionDecision } from "./agentClient"
import type { AgentProviderId } from "../core/stores/agentProviders"
import {
  cancelTurn,
  continueTurn,
  getConversationState,
  installAgentRouter,
  openTurnSession,
  respondPermission,
  retryTurn,
  sendTurn,
  subscribeConversation,
  type SendOptions,
} from "./conversationStore"

export function useConversation(id: string, provider: AgentProviderId, model: string | undefined) {
  const subscribe = useCallback((listener: () => void) => subscribeConversation(id, listener), [id])
  const get = useCallback(() => getConversationState(id), [id])
  const state = useSyncExternalStore(subscribe, get, get)

  useEffect(() => installAgentRouter(), [])

  const actions = useMemo(
    () => ({
      send: (text: string, attachments: string[] = [], options: SendOptions = {}) =>
        sendTurn(id, provider, model, text, attachments, options),
      openSession: () => openTurnSession(id),
      respondPermission: (decision: PermissionDecision) => respondPermission(id, decision),
      cancel: () => cancelTurn(id),
      retry: () => retryTurn(id),
      /// `options`: what the panel sends with, for a restored conversation that has no send to repeat.
      continueGen: (options: SendOptions = {}) => continueTurn(id, { provider, model, opts: options }),
    }),
    [id, provider, model],
  )
  return { ...state, ...actions }
}

export type Conversation = ReturnType<typeof useConversation>
