// The manuscript's sections, numbered and foldable; the row the assistant is at is marked.
import { useMemo, useState } from "react"
import { ChevronDown, ListTree } from "lucide-react"
import { sameWorkspacePath } from "../../assistant/presenceLabels"
import { pathBaseName } from "../../assistant/manuscriptPaths"
import { focusedOutlineRow, numberOutline, outlineKey, visibleOutlineRows, type OutlineItem } from "./outline"
import { useAgentOutlineFocus } from "./useAgentOutlineFocus"
import { keepTypingFocus } from "../../core/shell/typedKeys"

type OutlineViewProps = {
  items: readonly OutlineItem[]
  activeIndex: number
  root: string | null
  onReveal: (item: OutlineItem) => void
}

export function OutlineView({ items, activeIndex, root, onReveal }: OutlineViewProps) {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set())
  const focus = useAgentOutlineFocus()
  const numbers = useMemo(() => numberOutline(items), [items])
  const visible = useMemo(() => visibleOutlineRows(items, numbers, collapsed), [items, numbers, collapsed])
  const focused = focus && sameWorkspacePath(focus.root, root) ? focusedOutlineRow(items, visible, focus) : null
  // Within a heading the outline leaves out, the heading listed above it is the active one.
  let active = activeIndex
  while (active >= 0 && items[active]?.listed === false) active--
  const toggle = (key: string) =>
    setCollapsed((was) => {
      const next = new Set(was)
      if (!next.delete(key)) next.add(key)
      return next
    })

  return (
    <div className="outline">
      <div className="outline__header">
        <ListTree size={13} aria-hidden />
        Outline
      </div>
      {items.length === 0 && <p className="outline__empty">No outline for this file.</p>}
      <ul className="outline__list">
        {visible.map((index) => {
          const item = items[index]
          const key = outlineKey(item)
          const { number, hasChildren } = numbers[index]
          const isCollapsed = collapsed.has(key)
          const classes = ["outline__row"]
          if (index === active) classes.push("outline__row--active")
          if (index === focused && focus) {
            const operation = focus.operation || "read"
            classes.push("wq-agent-outline-focus", "wq-agent-outline-focus-" + operation)
          }
          return (
            <li key={key} className={classes.join(" ")} style={{ paddingLeft: 8 + 14 * item.depth }}>
              {hasChildren ? (
                <button
                  type="button"
                  className="outline__toggle"
                  aria-label={(isCollapsed ? "Expand " : "Collapse ") + item.label}
                  title={isCollapsed ? "Expand section" : "Collapse section"}
                  onClick={() => toggle(key)}
                >
                  <ChevronDown
                    size={12}
                    aria-hidden
                    className={isCollapsed ? "outline__chevron outline__chevron--collapsed" : "outline__chevron"}
                  />
                </button>
              ) : (
                <span className="outline__toggle" />
              )}
              <button
                type="button"
                className="outline__jump"
                title={"Jump to " + pathBaseName(item.path) + ":" + (item.line || "?")}
                onMouseDown={keepTypingFocus}
                onClick={() => onReveal(item)}
              >
                {number && <span className="outline__number">{number}</span>}
                <span className="outline__label">{item.label}</span>
              </button>
            </li>
          )
        })}
      </ul>
    </div>
  )
}
