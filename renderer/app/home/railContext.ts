import { createContext, useContext } from "react"
import type { Manuscript } from "../../plan/manuscriptRecords"

export type RailContextValue = {
  manuscripts: Manuscript[]
  activeRoot: string | null
  onOpenManuscript: (manuscript: Manuscript) => void
  onRemoveManuscript?: (manuscript: Manuscript) => void
}

export const RailContext = createContext<RailContextValue>({
  manuscripts: [],
  activeRoot: null,
  onOpenManuscript: () => {},
})

export const useRailContext = () => useContext(RailContext)
