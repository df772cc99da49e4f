// The bar over the window: reader tabs, the active screen's toolbar slot and the assistant toggle.
import type { Ref } from "react"
import { FileText } from "lucide-react"
import { TabCloseButton } from "../core/kit"
import { TranslationFlag } from "../reader/translation/TranslationFlag"
import type { AiPanelScope } from "../core/stores/aiPanelStore"
import { AssistantToggle } from "./AssistantToggle"
import { keepFocusWhileTyping, leaveAfterTypedKeys } from "../core/shell/typedKeys"
import type { ReferenceTab, SessionTab } from "../core/shell/sessionTabs"

/// Only the active tab takes the focus by Tab, so the arrows go to the others: the one beside it (round the ends),
/// Home the first, End the last.
function neighbourTab(key: string, index: number, count: number): number | null {
  switch (key) {
    case "ArrowRight":
      return (index + 1) % count
    case "ArrowLeft":
      return (index - 1 + count) % count
    case "Home":
      return 0
    case "End":
      return count - 1
    default:
      return null
  }
}

type TabStripProps = {
  tabs: SessionTab[]
  activeId: string | null
  onActivate: (id: string) => void
  onPin: (id: string) => void
  onClose: (id: string) => void
  toolbarSlot: Ref<HTMLDivElement>
  aiScope: AiPanelScope
}

export function TabStrip({ tabs, activeId, onActivate, onPin, onClose, toolbarSlot, aiScope }: TabStripProps) {
  const readers = tabs.filter((tab): tab is ReferenceTab => tab.kind === "reference")
  return (
    <header className="tab-strip">
      <div className="tab-strip__spacer" />
      <div className="tab-strip__tabs" role="tablist" aria-label="Open tabs">
        {readers.map((tab) => {
          const active = tab.id === activeId
          const lang = tab.target.translate?.lang
          const suffix = lang && tab.title.endsWith(` (${lang})`) ? ` (${lang})` : null
          return (
            <div
              key={tab.id}
              role="tab"
              aria-selected={active}
              tabIndex={active ? 0 : -1}
              title={tab.title}
              className={active ? "tab-strip__tab tab-strip__tab--active" : "tab-strip__tab"}
              onClick={() => leaveAfterTypedKeys(() => onActivate(tab.id))}
              onDoubleClick={() => onPin(tab.id)}
              onKeyDown={(event) => {
                if (event.target !== event.currentTarget) return // A key on its close button.
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault()
                  return onActivate(tab.id)
                }
                const index = neighbourTab(event.key, readers.indexOf(tab), readers.length)
                if (index === null) return
                event.preventDefault()
                onActivate(readers[index].id)
                const strip = event.currentTarget.parentElement
                strip?.querySelectorAll<HTMLElement>('[role="tab"]')[index]?.focus()
              }}
              onMouseDown={(event) => {
                if (event.button === 0) return keepFocusWhileTyping(event)
                if (event.button !== 1) return
                event.preventDefault()
                if (tab.closeable) onClose(tab.id)
              }}
            >
              {lang ? <TranslationFlag code={lang} /> : <FileText size={13} strokeWidth={1.8} aria-hidden />}
              <span className={tab.preview ? "tab-strip__title tab-strip__title--preview" : "tab-strip__title"}>
                {suffix ? tab.title.slice(0, -suffix.length) : tab.title}
              </span>
              {/* A long title is cut before its language, which then still tells the translations apart. */}
              {suffix && <span className="tab-strip__language">{suffix.trim()}</span>}
              {/* A note typed in the reader right before the press is saved whole: its field keeps the focus until
                  the keys typed before the press are in. */}
              {tab.closeable && (
                <TabCloseButton
                  title={tab.title}
                  active={active}
                  onPress={keepFocusWhileTyping}
                  onClose={() => leaveAfterTypedKeys(() => onClose(tab.id))}
                />
              )}
            </div>
          )
        })}
      </div>
      <div className="tab-strip__fill" />
      <div className="tab-strip__toolbar" ref={toolbarSlot} />
      <AssistantToggle scope={aiScope} />
    </header>
  )
}
