// A substitute host for unit tests: scripted command answers, recorded calls, and events sent on demand.
import type { HostTransport } from "../core/bridge/hostTransport"

export type CommandAnswer = (args: Record<string, unknown>) => unknown

export type FakeHost = {
  host: HostTransport
  calls: { command: string; args: Record<string, unknown> }[]
  /** Answers for commands by name: a function of the arguments; a thrown value becomes the rejection. */
  answers: Record<string, CommandAnswer>
  emit(event: string, payload: unknown): void
  listeners(event: string): number
  callsOf(command: string): Record<string, unknown>[]
}

export function createFakeHost(answers: Record<string, CommandAnswer> = {}, platform = "linux"): FakeHost {
  const handlers = new Map<string, Set<(payload: unknown) => void>>()
  const fake: FakeHost = {
    calls: [],
    answers,
    host: {
      platform,
      async invoke(command, args = {}) {
        fake.calls.push({ command, args })
        const answer = fake.answers[command]
        if (!answer) throw `Command ${command} not found`
        return answer(args)
      },
      listen(event, handler) {
        const set = handlers.get(event) ?? new Set()
        handlers.set(event, set)
        const entry = (payload: unknown) => handler(payload)
        set.add(entry)
        return () => void set.delete(entry)
      },
    },
    emit(event, payload) {
      for (const handler of [...(handlers.get(event) ?? [])]) handler(payload)
    },
    listeners: (event) => handlers.get(event)?.size ?? 0,
    callsOf: (command) => fake.calls.filter((call) => call.command === command).map((call) => call.args),
  }
  return fake
}
