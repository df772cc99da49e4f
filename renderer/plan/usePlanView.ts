// The Plan's own view state: the status scope, the selected manuscript and the time the left list counts from.
import { useEffect, useMemo, useState } from "react"
import { useStatusCategories } from "./categoryStore"
import type { Manuscript } from "./manuscriptRecords"
import type { StatusCategory } from "./statusCategories"

/// The scope in force: a category that no longer exists falls back to "all".
export const effectiveScopeOf = (scope: string, categories: readonly StatusCategory[]) =>
  scope !== "all" && categories.some((category) => category.id === scope) ? scope : "all"

export function usePlanView(manuscripts: readonly Manuscript[]) {
  const { categories } = useStatusCategories()
  const [scope, setScope] = useState("all")
  const [selectedId, setSelectedId] = useState<string | null>(null)
  const [now] = useState(() => new Date())
  const effectiveScope = effectiveScopeOf(scope, categories)

  useEffect(() => {
    if (scope !== effectiveScope) setScope("all")
  }, [scope, effectiveScope])

  const shown = useMemo(
    () => (effectiveScope === "all" ? [...manuscripts] : manuscripts.filter((m) => m.status === effectiveScope)),
    [manuscripts, effectiveScope],
  )
  const scopes = useMemo(
    () => [
      { label: "All", value: "all" },
      ...categories.map((category) => ({ label: category.label, value: category.id })),
    ],
    [categories],
  )
  const count = (value: string) =>
    value === "all" ? manuscripts.length : manuscripts.filter((m) => m.status === value).length
  const selected = manuscripts.find((m) => m.id === selectedId) ?? null

  return { scope, setScope, effectiveScope, shown, scopes, count, selectedId, setSelectedId, selected, now }
}
