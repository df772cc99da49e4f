// One list of status categories per storage key, read once and written after every change.
import { useSyncExternalStore } from "react"
import { readText, writeText } from "../core/stores/storage"
import { createListeners } from "../core/stores/store"
import {
  freeCategoryId,
  guessCategoryColor,
  sanitizeCategories,
  statusColorIn,
  statusLabelIn,
  type CategoryColor,
  type StatusCategory,
} from "./statusCategories"

export type NewCategory = { label: string; color?: CategoryColor; active?: boolean }

export type CategoryStore = {
  getCategories: () => StatusCategory[]
  subscribe: (listener: () => void) => () => void
  getDefaultId: () => string
  add: (category: NewCategory) => StatusCategory | null
  update: (id: string, patch: Partial<StatusCategory>) => void
  remove: (id: string) => void
  moveTo: (id: string, index: number) => void
}

function readStored(key: string, defaults: readonly StatusCategory[]): StatusCategory[] {
  const text = readText(key)
  if (text === null) return sanitizeCategories(undefined, defaults)
  try {
    return sanitizeCategories(JSON.parse(text), defaults)
  } catch {
    return sanitizeCategories(undefined, defaults)
  }
}

export function createCategoryStore({
  key,
  defaults,
}: {
  key: string
  defaults: readonly StatusCategory[]
}): CategoryStore {
  let categories = readStored(key, defaults)
  const listeners = createListeners()
  const commit = (next: StatusCategory[]) => {
    categories = next.map((category, order) => ({ ...category, order }))
    writeText(key, JSON.stringify(categories))
    listeners.notify()
  }
  return {
    getCategories: () => categories,
    subscribe: listeners.add,
    getDefaultId: () => categories[0].id,
    add({ label, color, active }) {
      const trimmed = label.trim()
      if (!trimmed) return null
      const category: StatusCategory = {
        id: freeCategoryId(trimmed, categories),
        label: trimmed,
        color: color ?? guessCategoryColor(trimmed),
        order: categories.length,
        active: active ?? true,
      }
      commit([...categories, category])
      return categories[categories.length - 1]
    },
    update(id, patch) {
      commit(
        categories.map((category) => {
          if (category.id !== id) return category
          const label = patch.label?.trim() ? patch.label.trim() : category.label
          const color = patch.color ?? (label !== category.label ? guessCategoryColor(label) : category.color)
          return { ...category, ...patch, id: category.id, label, color }
        }),
      )
    },
    remove(id) {
      if (categories.length <= 1) return
      commit(categories.filter((category) => category.id !== id))
    },
    moveTo(id, index) {
      const from = categories.findIndex((category) => category.id === id)
      if (from < 0) return
      const to = Math.min(Math.max(index, 0), categories.length - 1)
      if (to === from) return
      const next = [...categories]
      const [moved] = next.splice(from, 1)
      next.splice(to, 0, moved)
      commit(next)
    },
  }
}

const category = (id: string, label: string, color: CategoryColor, order: number, active: boolean): StatusCategory => ({
  id,
  label,
  color,
  order,
  active,
})

export const manuscriptCategoryStore = createCategoryStore({
  key: "fenk.statusCategories",
  defaults: [
    category("drafting", "Drafting", "slate", 0, true),
    category("submitted", "Submitted", "blue", 1, true),
    category("under-review", "Under review", "amber", 2, true),
    category("accepted", "Accepted", "green", 3, false),
    category("published", "Published", "violet", 4, false),
  ],
})

export const reviewCategoryStore = createCategoryStore({
  key: "fenk.reviewStatusCategories",
  defaults: [
    category("todo", "Todo", "slate", 0, true),
    category("doing", "Doing", "blue", 1, true),
    category("done", "Done", "green", 2, false),
  ],
})

export const statusLabel = (status: string, categories = manuscriptCategoryStore.getCategories()) =>
  statusLabelIn(status, categories)
export const statusColor = (status: string, categories = manuscriptCategoryStore.getCategories()) =>
  statusColorIn(status, categories)

export function useStatusCategories(store: CategoryStore = manuscriptCategoryStore) {
  const categories = useSyncExternalStore(store.subscribe, store.getCategories, store.getCategories)
  return { categories, add: store.add, update: store.update, remove: store.remove, moveTo: store.moveTo }
}
