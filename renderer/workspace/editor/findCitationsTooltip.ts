// "✦ Find citations" above a selection: pressing it hands the selected passage to the workspace's handler.
import { StateField, type EditorState, type Extension } from "@codemirror/state"
import { EditorView, showTooltip, type Tooltip } from "@codemirror/view"

type Handler = ((text: string) => void) | undefined

function tooltipFor(state: EditorState, handler: () => Handler): Tooltip | null {
  const main = state.selection.main
  if (main.empty || !handler() || state.sliceDoc(main.from, main.to).trim() === "") return null
  return {
    pos: main.to,
    above: true,
    arrow: false,
    create: (view) => {
      const dom = document.createElement("div")
      dom.className = "wq-find-citations"
      const button = document.createElement("button")
      button.type = "button"
      button.className = "wq-find-citations__button"
      button.textContent = "✦ Find citations"
      // On mouse down, so the selection stays as it is.
      button.addEventListener("mousedown", (event) => {
        event.preventDefault()
        const { from, to } = view.state.selection.main
        handler()?.(view.state.sliceDoc(from, to))
      })
      dom.appendChild(button)
      return { dom }
    },
  }
}

/// `handler` is read when the selection changes, so the editor need not be rebuilt when it does.
export function findCitationsTooltip(handler: () => Handler): Extension {
  const field = StateField.define<Tooltip | null>({
    create: (state) => tooltipFor(state, handler),
    update: (value, tr) => (tr.docChanged || tr.selection ? tooltipFor(tr.state, handler) : value),
    provide: (f) => showTooltip.from(f),
  })
  return [field, EditorView.baseTheme({ ".cm-tooltip.cm-tooltip-above:has(.wq-find-citations)": { border: "none" } })]
}
