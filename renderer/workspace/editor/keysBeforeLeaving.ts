// Keys typed into the editor right before a click into another field (the assistant's composer, a search field,
// another stretch of the manuscript): the click goes ahead of keys still on their way, which would land in the field
// it focused. Those keys, and any that reach no field, go at the caret the editor was left with.
import { EditorView } from "@codemirror/view"
import { afterTypedKeys, holdTypedKeys } from "../../core/shell/typedKeys"

export const keysBeforeLeaving = EditorView.domEventHandlers({
  blur(event, view) {
    if (view.state.readOnly) return false
    let held = ""
    void holdTypedKeys(afterTypedKeys(), (keys) => (held += keys), event.relatedTarget).then(() => {
      // The editor may have gone with its file meanwhile.
      if (held === "" || !view.dom.isConnected) return
      const { from, to } = view.state.selection.main
      view.dispatch({
        changes: { from, to, insert: held },
        selection: { anchor: from + held.length },
        userEvent: "input.type",
      })
    })
    return false
  },
})
