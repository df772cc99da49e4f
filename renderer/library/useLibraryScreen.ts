// The Library's state: the pipeline from the engine's papers to the shown rows, and what acts on them.
import { useCallback, useEffect, useMemo, useRef, useState } from "react"
import type { EngineRecord } from "../core/engine/engineClient"
import { OPEN_IMPORT_EVENT, SELECT_PAPER_EVENT, usePanelLayout } from "../core/kit"
import { readText, writeText } from "../core/stores/storage"
import { applyLibraryFilters, collectLibraryTags, DEFAULT_LIBRARY_FILTERS, type LibraryFilters } from "./libraryFilters"
import { citedWorkToPaper, matchesLibraryQuery } from "../core/engine/libraryPaper"
import type { LibraryPanelTab } from "./LibraryRightPanel"
import { libraryViewContext } from "./libraryViewContext"
import {
  libraryGridTemplate,
  nextLibrarySort,
  parseLibraryColumns,
  parseLibrarySort,
  sortLibraryPapers,
  type LibraryColumnKey,
  type SortableKey,
} from "./librarySort"
import { useCollectionMembership } from "./useCollectionMembership"
import { useOptionalImportQueue } from "./ImportQueueProvider"
import type { ImportItems } from "./useImportChooser"
import { useLibraryActions } from "./useLibraryActions"
import { useLibraryCollections } from "./useLibraryCollections"
import { useLibraryPapers } from "../core/engine/useLibraryPapers"
import { useLibrarySelection } from "./useLibrarySelection"
import { useSaveCitedWork } from "./useSaveCitedWork"

const COLUMNS_KEY = "wq.library.columns.v1"
const SORT_KEY = "wq.library.sort.v1"
const WORKING = new Set(["queued", "indexing"])

/// `active`: the Library is the shown tab, so the window's panel toggles act on its panels.
export function useLibraryScreen(active: boolean) {
  const [search, setSearch] = useState("")
  const { papers, loading, error, reload, client, abstractsPending } = useLibraryPapers({
    searching: search.trim() !== "",
  })
  // The screen stays mounted while another is shown, where papers get linked to drafts or added: shown again, it
  // reads the library afresh, as a screen mounted anew would.
  const wasActive = useRef(active)
  useEffect(() => {
    if (active && !wasActive.current) reload()
    wasActive.current = active
  }, [active, reload])
  const list = useLibraryCollections()
  const membership = useCollectionMembership(papers, list)

  const [columns, setColumns] = useState(() => parseLibraryColumns(readText(COLUMNS_KEY)))
  const [sort, setSort] = useState(() => parseLibrarySort(readText(SORT_KEY)))
  const [filters, setFilters] = useState<LibraryFilters>(DEFAULT_LIBRARY_FILTERS)
  const [activeCollection, setActiveCollection] = useState<string | null>(null)
  const [commonView, setCommonView] = useState(false)
  const [commonScope, setCommonScope] = useState<string | null>(null)
  const [dragOver, setDragOver] = useState(false)
  const [currentYear] = useState(() => new Date().getFullYear())

  const { paperInCollection } = membership
  const shown = useMemo(() => {
    const inScope = activeCollection === null ? papers : papers.filter((p) => paperInCollection(p.id, activeCollection))
    const found = inScope.filter((paper) => matchesLibraryQuery(paper, search))
    return sortLibraryPapers(applyLibraryFilters(found, filters, currentYear), sort)
  }, [papers, activeCollection, paperInCollection, search, filters, currentYear, sort])
  const tags = useMemo(() => collectLibraryTags(papers), [papers])
  const gridTemplate = useMemo(() => libraryGridTemplate(columns, sort), [columns, sort])
  const indexingIds = useMemo(
    () => new Set(papers.filter((paper) => WORKING.has(paper.indexStatus ?? "")).map((paper) => paper.id)),
    [papers],
  )
  const queue = useOptionalImportQueue()
  const queueIndexing = queue?.isIndexing
  const isIndexing = useCallback(
    (id: string) => indexingIds.has(id) || Boolean(queueIndexing?.(id)),
    [indexingIds, queueIndexing],
  )
  const startImport = queue?.start
  const importFiles = useCallback((items: ImportItems) => startImport?.(items), [startImport])
  const [importOpen, setImportOpen] = useState(false)
  useEffect(() => {
    const open = () => setImportOpen(true)
    window.addEventListener(OPEN_IMPORT_EVENT, open)
    return () => window.removeEventListener(OPEN_IMPORT_EVENT, open)
  }, [])
  const selection = useLibrarySelection(papers, shown)
  const panels = usePanelLayout({ enabled: active, aiScope: "explore" })
  const [rightTab, setRightTab] = useState<LibraryPanelTab>("ai")

  // Every new non-empty selection brings its details into view.
  const { selectedIds, selectedPaper } = selection
  const { setRightOpen } = panels
  useEffect(() => {
    if (selectedIds.length === 0) return
    setRightTab("details")
    setRightOpen(true)
  }, [selectedIds, setRightOpen])

  const viewContext = useRef(() => libraryViewContext(selectedIds, selectedPaper))
  viewContext.current = () => libraryViewContext(selectedIds, selectedPaper)
  const getViewContext = useCallback(() => viewContext.current(), [])

  const libraryIds = useMemo(() => new Set(papers.map((paper) => paper.id)), [papers])
  const { saved, save, saveAndWait } = useSaveCitedWork(papers)
  // Rejects when the save failed, so the list that asked can say so; true when the library had the work already.
  const saveCited = useCallback(
    async (work: EngineRecord) => {
      const known = await saveAndWait(citedWorkToPaper(work))
      reload()
      return known
    },
    [saveAndWait, reload],
  )

  // The palette and other screens ask for one paper; it is selected even when a filter hides it.
  const { selectIds } = selection
  useEffect(() => {
    const onSelectPaper = (event: Event) => {
      const id: unknown = (event as CustomEvent).detail?.id
      if (typeof id === "string" && id) selectIds([id])
    }
    window.addEventListener(SELECT_PAPER_EVENT, onSelectPaper)
    return () => window.removeEventListener(SELECT_PAPER_EVENT, onSelectPaper)
  }, [selectIds])

  const toggleColumn = useCallback((key: LibraryColumnKey) => {
    setColumns((was) => {
      const next = { ...was, [key]: !was[key] }
      writeText(COLUMNS_KEY, JSON.stringify(next))
      return next
    })
  }, [])
  const sortBy = useCallback((column: SortableKey) => {
    setSort((was) => {
      const next = nextLibrarySort(was, column)
      writeText(SORT_KEY, next)
      return next
    })
  }, [])

  const actions = useLibraryActions({
    client,
    reload,
    clearSelection: selection.clear,
    removePaperIds: membership.removePaperIds,
  })

  // The table's scope and the common view's scope follow a collection's removal and renaming.
  const { removeCollection, renameCollection } = membership
  const removeCollectionAndScope = useCallback(
    (name: string) => {
      removeCollection(name)
      setActiveCollection((was) => (was === name ? null : was))
      setCommonScope((was) => (was === name ? null : was))
    },
    [removeCollection],
  )
  const renameCollectionAndScope = useCallback(
    (from: string, to: string) => {
      if (!renameCollection(from, to)) return
      setActiveCollection((was) => (was === from ? to.trim() : was))
      setCommonScope((was) => (was === from ? to.trim() : was))
    },
    [renameCollection],
  )

  const pickAll = useCallback(() => {
    setCommonView(false)
    setActiveCollection(null)
  }, [])
  const pickCollection = useCallback((name: string) => {
    setCommonView(false)
    setActiveCollection(name)
  }, [])
  // The common view starts limited to the collection the table was showing; the table is whole again after.
  const openCommonView = useCallback(() => {
    setCommonScope(activeCollection)
    setCommonView(true)
    setActiveCollection(null)
  }, [activeCollection])
  const closeCommonView = useCallback(() => setCommonView(false), [])

  return {
    ...actions,
    client,
    papers,
    libraryIds,
    saved,
    save,
    saveCited,
    panels,
    rightTab,
    setRightTab,
    getViewContext,
    shown,
    loading,
    error,
    abstractsPending,
    list,
    membership,
    selection,
    columns,
    gridTemplate,
    sort,
    filters,
    tags,
    search,
    activeCollection,
    commonView,
    commonScope,
    setCommonScope,
    pickAll,
    pickCollection,
    openCommonView,
    closeCommonView,
    dragOver,
    isIndexing,
    importOpen,
    setImportOpen,
    reload,
    setFilters,
    setSearch,
    setActiveCollection,
    setDragOver,
    toggleColumn,
    sortBy,
    importFiles,
    removeCollection: removeCollectionAndScope,
    renameCollection: renameCollectionAndScope,
  }
}
