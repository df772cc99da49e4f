import {
  dispatchWindowEvent,
  LEFT_PANEL_COMBO,
  RIGHT_PANEL_COMBO,
  TOGGLE_LEFT_PANEL_EVENT,
  TOGGLE_RIGHT_PANEL_EVENT,
  type Shortcut,
} from "../kit"

export const GALLERY_SHORTCUTS: Shortcut[] = [
  { combo: "mod+k", scope: "Global", label: "Open the command palette", run: () => {} },
  { combo: "mod+,", scope: "Global", label: "Open Settings", run: () => {} },
  { combo: "mod+1", scope: "Navigate", label: "Go to Plan", run: () => {}, ignoreWhenTextInput: true },
  { combo: "mod+2", scope: "Navigate", label: "Go to Library", run: () => {}, ignoreWhenTextInput: true },
  {
    combo: LEFT_PANEL_COMBO,
    scope: "Panels",
    label: "Toggle the left panel",
    run: () => dispatchWindowEvent(TOGGLE_LEFT_PANEL_EVENT),
  },
  {
    combo: RIGHT_PANEL_COMBO,
    scope: "Panels",
    label: "Toggle the right panel",
    run: () => dispatchWindowEvent(TOGGLE_RIGHT_PANEL_EVENT),
  },
]
