// The page's keyboard shortcuts, and which of them the shell's menu bar already owns.
import { LEFT_PANEL_COMBO, RIGHT_PANEL_COMBO, shortcutFor, type KeyState, type Shortcut } from "../core/kit"
import type { NavTarget } from "../core/shell/sessionTabs"

export type ShortcutActions = {
  togglePalette: () => void
  openSettings: () => void
  toggleShortcuts: () => void
  nav: (target: NavTarget) => void
  toggleLeftPanel: () => void
  toggleRightPanel: () => void
}

export function appShortcuts(actions: ShortcutActions): Shortcut[] {
  return [
    { combo: "mod+k", scope: "Global", label: "Open the command palette", run: actions.togglePalette },
    { combo: "mod+,", scope: "Global", label: "Open Settings", run: actions.openSettings },
    { combo: "mod+/", scope: "Global", label: "Show keyboard shortcuts", run: actions.toggleShortcuts },
    {
      combo: "mod+1",
      scope: "Navigate",
      label: "Go to Plan",
      run: () => actions.nav("plan"),
      ignoreWhenTextInput: true,
    },
    {
      combo: "mod+2",
      scope: "Navigate",
      label: "Go to Library",
      run: () => actions.nav("references"),
      ignoreWhenTextInput: true,
    },
    {
      combo: "mod+3",
      scope: "Navigate",
      label: "Go to Venues",
      run: () => actions.nav("venues"),
      ignoreWhenTextInput: true,
    },
    {
      combo: "mod+4",
      scope: "Navigate",
      label: "Go to Reviews",
      run: () => actions.nav("reviews"),
      ignoreWhenTextInput: true,
    },
    {
      combo: "mod+5",
      scope: "Navigate",
      label: "Go to Workspace",
      run: () => actions.nav("workspace"),
      ignoreWhenTextInput: true,
    },
    { combo: LEFT_PANEL_COMBO, scope: "Panels", label: "Toggle the left panel", run: actions.toggleLeftPanel },
    { combo: RIGHT_PANEL_COMBO, scope: "Panels", label: "Toggle the right panel", run: actions.toggleRightPanel },
  ]
}

/// The shortcut a key press runs in the page. Inside the shell, Control combos reach the page only when
/// the menu bar has no accelerator for them, and the menu sends those as `menu:command` instead.
export function pageShortcutFor(
  shortcuts: readonly Shortcut[],
  event: KeyState & { target: EventTarget | null },
  inShell: boolean,
) {
  if (inShell && event.ctrlKey) return undefined
  return shortcutFor(shortcuts, event)
}
