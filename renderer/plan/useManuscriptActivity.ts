// The Plan's writing activity: every manuscript folder's saved versions with their changed lines, and the
// assistant turns sent from each manuscript, per local day. Runs only while the Plan is shown.
import { useEffect, useMemo, useRef, useState } from "react"
import { getProjectBridge } from "../core/bridge/bridge"
import { readAiActivity } from "../assistant/aiActivity"
import { localDateKey, manuscriptActivityDays, type ManuscriptActivityDay, type VersionActivity } from "./activity"
import { createVersionLines } from "./versionLines"
import type { Manuscript } from "./manuscriptRecords"

const RELOAD_NOW_EVENTS = ["wq:versions-changed", "wq:version-restored", "fenk:ai-activity-changed"]
const RELOAD_LATER_EVENTS = ["fenk:project-written", "fenk:collab-flushed"]
const RELOAD_LATER_MS = 2000

let versionLines: ReturnType<typeof createVersionLines> | null = null
function diffLines(root: string, hash: string) {
  const bridge = getProjectBridge()
  if (!bridge) return Promise.reject(new Error("no host"))
  versionLines ??= createVersionLines((r, h) => bridge.versionDiff(r, h))
  return versionLines(root, hash)
}

/// Assistant turns per manuscript and local day; a turn is placed by its send time, as versions are.
function aiTurnsByDay(ids: Set<string>): Map<string, Map<string, number>> {
  const byManuscript = new Map<string, Map<string, number>>()
  for (const entry of readAiActivity()) {
    if (!ids.has(entry.manuscriptId)) continue
    const sent = new Date(entry.createdAt)
    const key = Number.isNaN(sent.getTime()) ? entry.date : localDateKey(sent)
    let days = byManuscript.get(entry.manuscriptId)
    if (!days) byManuscript.set(entry.manuscriptId, (days = new Map()))
    days.set(key, (days.get(key) ?? 0) + 1)
  }
  return byManuscript
}

async function loadActivity(pairs: readonly [string, string][]): Promise<ManuscriptActivityDay[]> {
  const bridge = getProjectBridge()
  if (!bridge || pairs.length === 0) return []
  const turns = aiTurnsByDay(new Set(pairs.map(([id]) => id)))
  const perManuscript = await Promise.all(
    pairs.map(async ([id, root]) => {
      const entries = await bridge.listVersions(root).catch(() => [])
      const versions: VersionActivity[] = await Promise.all(
        entries.map(async (entry) => ({
          date: entry.date,
          first: entry.first === true,
          // The first version is no writing at all: its diff is never needed.
          files: entry.first ? null : await diffLines(root, entry.hash).catch(() => null),
        })),
      )
      return manuscriptActivityDays(id, versions, turns.get(id) ?? new Map())
    }),
  )
  return perManuscript.flat()
}

export function useManuscriptActivity(
  manuscripts: readonly Manuscript[],
  { enabled = true }: { enabled?: boolean } = {},
): ManuscriptActivityDay[] {
  const [activity, setActivity] = useState<ManuscriptActivityDay[]>([])
  const identity = manuscripts
    .filter((m) => m.root)
    .map((m) => `${m.id}\u0000${m.root}`)
    .join("\u0001")
  const pairs = useMemo(
    () => (identity ? identity.split("\u0001").map((pair) => pair.split("\u0000") as [string, string]) : []),
    [identity],
  )
  const [trigger, setTrigger] = useState(0)
  const generation = useRef(0)

  useEffect(() => {
    const now = () => setTrigger((n) => n + 1)
    const timers = new Set<ReturnType<typeof setTimeout>>()
    const later = () => {
      const timer = setTimeout(() => {
        timers.delete(timer)
        now()
      }, RELOAD_LATER_MS)
      timers.add(timer)
    }
    for (const name of RELOAD_NOW_EVENTS) window.addEventListener(name, now)
    for (const name of RELOAD_LATER_EVENTS) window.addEventListener(name, later)
    return () => {
      for (const name of RELOAD_NOW_EVENTS) window.removeEventListener(name, now)
      for (const name of RELOAD_LATER_EVENTS) window.removeEventListener(name, later)
      for (const timer of timers) clearTimeout(timer)
    }
  }, [])

  useEffect(() => {
    if (!enabled) return
    const mine = ++generation.current
    void loadActivity(pairs).then((days) => {
      if (generation.current === mine) setActivity(days)
    })
  }, [enabled, pairs, trigger])

  return activity
}
