import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type RefObject } from "react"
import { measureElement, useVirtualizer, type Virtualizer } from "@tanstack/react-virtual"
import type { LibraryPaper } from "../core/engine/libraryPaper"
import { LibraryRow, type RowHandlers } from "./LibraryRow"
import type { LibraryColumnVisibility } from "./librarySort"

type LibraryTableProps = RowHandlers & {
  papers: readonly LibraryPaper[]
  columns: LibraryColumnVisibility
  gridTemplate: string
  selectedIds: readonly string[]
  selectedSet: ReadonlySet<string>
  isIndexing: (paperId: string) => boolean
  scrollRef: RefObject<HTMLDivElement | null>
}

const ROW_HEIGHT = 32
const OVERSCAN = 12

// A row measured while the Library is hidden behind another section reads 0 tall. Kept, that size would draw every
// row on top of the first when the Library shows again, until each is measured anew: a row keeps the size it had.
function measureRow(
  row: HTMLDivElement,
  entry: ResizeObserverEntry | undefined,
  table: Virtualizer<HTMLDivElement, HTMLDivElement>,
) {
  const size = measureElement(row, entry, table)
  if (size > 0) return size
  return table.itemSizeCache.get(table.options.getItemKey(table.indexFromElement(row))) ?? ROW_HEIGHT
}

/// The shown papers as rows, only those near the viewport rendered.
export function LibraryTable({
  papers,
  columns,
  gridTemplate,
  selectedIds,
  selectedSet,
  isIndexing,
  scrollRef,
  ...handlers
}: LibraryTableProps) {
  const list = useRef<HTMLDivElement>(null)
  // The sticky header sits above the list inside the same scrolling container.
  const [scrollMargin, setScrollMargin] = useState(0)
  const measured = useRef(false)
  const [, renderAgain] = useReducer((count: number) => count + 1, 0)
  const measure = useCallback(() => {
    const container = scrollRef.current
    if (!list.current || !container) return false
    const top = list.current.getBoundingClientRect().top - container.getBoundingClientRect().top
    setScrollMargin(top + container.scrollTop)
    return true
  }, [scrollRef])
  useLayoutEffect(() => {
    measured.current = measure()
  }, [measure])
  // Mounted together with its scrolling container (a library already loaded), the list's layout effects run before
  // the container's ref is set: measure once it is, and render again so the virtualiser finds it and shows rows.
  useEffect(() => {
    if (measured.current) return
    measured.current = measure()
    renderAgain()
  }, [measure])

  const virtualizer = useVirtualizer({
    count: papers.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    getItemKey: (index) => papers[index].id,
    measureElement: measureRow,
    scrollMargin,
    // The rows a window can show, in the first frame already: the container is measured only after it.
    initialRect: { width: 0, height: window.innerHeight },
  })

  const active = selectedIds[selectedIds.length - 1]
  useEffect(() => {
    if (active === undefined) return
    const index = papers.findIndex((paper) => paper.id === active)
    if (index >= 0) virtualizer.scrollToIndex(index, { align: "auto" })
  }, [active, papers, virtualizer])

  return (
    <div ref={list} className="library-table__list" style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((item) => {
        const paper = papers[item.index]
        return (
          <div
            key={item.key}
            data-index={item.index}
            ref={virtualizer.measureElement}
            className="library-table__slot"
            style={{ transform: `translateY(${item.start - scrollMargin}px)` }}
          >
            <LibraryRow
              paper={paper}
              columns={columns}
              gridTemplate={gridTemplate}
              selected={selectedSet.has(paper.id)}
              indexing={isIndexing(paper.id)}
              {...handlers}
            />
          </div>
        )
      })}
    </div>
  )
}
