// The user's collections: an ordered list of names and a map from paper id to the names it belongs to.
// Both live only in local storage; every operation here returns a new value and never throws.

export type CollectionMemberships = ReadonlyMap<string, readonly string[]>

export const COLLECTIONS_KEY = "fenk.collections"
export const MEMBERSHIPS_KEY = "wq.library.collections.members.v1"

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase()

/// A stored JSON array of names; anything else gives an empty list, entries that are not texts are dropped.
export function parseCollectionNames(stored: string | null): string[] {
  try {
    const value: unknown = stored ? JSON.parse(stored) : null
    return Array.isArray(value) ? value.filter((name): name is string => typeof name === "string") : []
  } catch {
    return []
  }
}

/// A stored JSON object of id → names; entries that are not arrays, and names that are not texts, are dropped.
export function parseMemberships(stored: string | null): CollectionMemberships {
  try {
    const value: unknown = stored ? JSON.parse(stored) : null
    if (!value || typeof value !== "object" || Array.isArray(value)) return new Map()
    const memberships = new Map<string, string[]>()
    for (const [id, names] of Object.entries(value))
      if (Array.isArray(names))
        memberships.set(
          id,
          names.filter((name): name is string => typeof name === "string"),
        )
    return memberships
  } catch {
    return new Map()
  }
}

export const serializeMemberships = (memberships: CollectionMemberships) =>
  JSON.stringify(Object.fromEntries(memberships))

/// Blank names and names already listed (case ignored) change nothing.
export function addCollectionName(names: readonly string[], name: string): readonly string[] {
  const trimmed = name.trim()
  if (!trimmed || names.some((existing) => sameName(existing, trimmed))) return names
  return [...names, trimmed]
}

/// The listed collection a typed name means (case ignored), else the name itself.
export const listedCollectionName = (names: readonly string[], name: string) =>
  names.find((existing) => sameName(existing, name.trim())) ?? name.trim()

/// Renamed in place, so a change of case alone is allowed; a clash with another collection changes nothing.
export function renameCollectionName(names: readonly string[], from: string, to: string): readonly string[] {
  const trimmed = to.trim()
  const at = names.indexOf(from)
  if (!trimmed || at < 0 || names.some((existing, i) => i !== at && sameName(existing, trimmed))) return names
  return names.map((name, i) => (i === at ? trimmed : name))
}

export function addMembers(memberships: CollectionMemberships, ids: readonly string[], name: string) {
  const next = new Map(memberships)
  for (const id of ids) {
    const names = next.get(id) ?? []
    if (!names.includes(name)) next.set(id, [...names, name])
  }
  return next
}

/// An emptied list stays as an empty array.
export function removeMembers(memberships: CollectionMemberships, ids: readonly string[], name: string) {
  const next = new Map(memberships)
  for (const id of ids) {
    const names = next.get(id)
    if (names)
      next.set(
        id,
        names.filter((n) => n !== name),
      )
  }
  return next
}

export function toggleMember(memberships: CollectionMemberships, id: string, name: string) {
  return memberships.get(id)?.includes(name)
    ? removeMembers(memberships, [id], name)
    : addMembers(memberships, [id], name)
}

export function removePapers(memberships: CollectionMemberships, ids: readonly string[]) {
  const next = new Map(memberships)
  for (const id of ids) next.delete(id)
  return next
}

/// Every paper's list with `from` replaced by `to` (`to` null drops it).
export function replaceNameInMemberships(memberships: CollectionMemberships, from: string, to: string | null) {
  const next = new Map<string, readonly string[]>()
  for (const [id, names] of memberships)
    next.set(
      id,
      names.flatMap((name) => (name !== from ? [name] : to === null ? [] : [to])),
    )
  return next
}

/// Per listed collection, how many of the given library papers belong to it; unlisted names count nowhere.
export function collectionCounts(
  names: readonly string[],
  paperIds: readonly string[],
  memberships: CollectionMemberships,
): ReadonlyMap<string, number> {
  const counts = new Map(names.map((name) => [name, 0]))
  for (const id of paperIds)
    for (const name of new Set(memberships.get(id))) {
      const count = counts.get(name)
      if (count !== undefined) counts.set(name, count + 1)
    }
  return counts
}

/// The ids of the library papers in a collection, in library order.
export const memberIdsOf = (paperIds: readonly string[], memberships: CollectionMemberships, name: string) =>
  paperIds.filter((id) => memberships.get(id)?.includes(name) ?? false)
