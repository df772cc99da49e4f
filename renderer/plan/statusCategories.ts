// Status categories: the user's ordered list of statuses with a label and a colour name. Pure helpers only.

export const CATEGORY_COLORS = ["slate", "blue", "amber", "green", "violet", "red", "teal", "pink"] as const
export type CategoryColor = (typeof CATEGORY_COLORS)[number]

export const CATEGORY_COLOR_VALUES: Record<CategoryColor, string> = {
  slate: "var(--color-status-drafting)",
  blue: "var(--color-info)",
  amber: "var(--color-warning)",
  green: "var(--color-success)",
  violet: "var(--color-status-published)",
  red: "var(--color-error)",
  teal: "var(--color-cat-teal)",
  pink: "var(--color-cat-pink)",
}

// Tried in this order: the first colour with a word inside the label wins.
export const CATEGORY_COLOR_WORDS: readonly [CategoryColor, readonly string[]][] = [
  ["green", ["done", "complete", "accept", "finish", "ready", "approved", "merged", "resolved"]],
  ["violet", ["publish", "release", "archive", "shipped"]],
  ["red", ["reject", "block", "cancel", "fail", "overdue", "urgent", "hold", "stuck"]],
  ["amber", ["review", "progress", "doing", "wip", "pending", "revis", "under", "waiting"]],
  ["blue", ["submit", "sent", "todo", "backlog", "queue", "inbox", "new", "open"]],
  ["slate", ["draft", "idea", "plan", "someday", "note"]],
]

export type StatusCategory = { id: string; label: string; color: CategoryColor; order: number; active: boolean }

export const isCategoryColor = (value: unknown): value is CategoryColor =>
  typeof value === "string" && (CATEGORY_COLORS as readonly string[]).includes(value)

export function guessCategoryColor(label: string): CategoryColor {
  const text = label.trim().toLowerCase()
  for (const [color, words] of CATEGORY_COLOR_WORDS) if (words.some((word) => text.includes(word))) return color
  let hash = 0
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) >>> 0
  return CATEGORY_COLORS[hash % CATEGORY_COLORS.length]
}

export function categorySlug(label: string): string {
  const slug = label
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
  return slug || "status"
}

/// The slug, or the slug with "-2", "-3", … when a category already uses it. "all" is never free: it is the
/// scope that shows every item, so a category with that id could never be chosen on its own.
export function freeCategoryId(label: string, taken: readonly StatusCategory[]): string {
  const base = categorySlug(label)
  const used = new Set(["all", ...taken.map((category) => category.id)])
  if (!used.has(base)) return base
  let n = 2
  while (used.has(`${base}-${n}`)) n++
  return `${base}-${n}`
}

/// Cleans a stored list; anything unusable gives a copy of the defaults.
export function sanitizeCategories(value: unknown, defaults: readonly StatusCategory[]): StatusCategory[] {
  if (!Array.isArray(value)) return copyOf(defaults)
  const kept: StatusCategory[] = []
  for (const element of value) {
    if (typeof element !== "object" || element === null || Array.isArray(element)) continue
    const { id, label, color, order, active } = element as Record<string, unknown>
    if (typeof id !== "string" || id === "" || kept.some((category) => category.id === id)) continue
    if (typeof label !== "string" || label.trim() === "") continue
    kept.push({
      id,
      label,
      color: isCategoryColor(color) ? color : "slate",
      order: typeof order === "number" ? order : kept.length,
      active: typeof active === "boolean" ? active : true,
    })
  }
  if (kept.length === 0) return copyOf(defaults)
  return kept.sort((a, b) => a.order - b.order) // Array sort is stable: equal orders keep their stored order.
}

const copyOf = (list: readonly StatusCategory[]) => list.map((category) => ({ ...category }))

export function statusLabelIn(status: string, categories: readonly StatusCategory[]): string {
  const match = categories.find((category) => category.id === status)
  if (match) return match.label
  const text = status.replace(/[-_]+/g, " ").trim()
  return text ? text[0].toUpperCase() + text.slice(1) : "Unknown"
}

export function statusColorIn(status: string, categories: readonly StatusCategory[]): string {
  const match = categories.find((category) => category.id === status)
  return match ? CATEGORY_COLOR_VALUES[match.color] : "var(--text-tertiary)"
}
