import { formatShortcut, type Shortcut } from "./shortcuts"

/// Shortcuts grouped by scope, in the order the scopes first appear.
export function groupByScope(shortcuts: readonly Shortcut[]): [string, Shortcut[]][] {
  const groups = new Map<string, Shortcut[]>()
  for (const shortcut of shortcuts) {
    const group = groups.get(shortcut.scope)
    if (group) group.push(shortcut)
    else groups.set(shortcut.scope, [shortcut])
  }
  return [...groups]
}

export function ShortcutList({ shortcuts }: { shortcuts: readonly Shortcut[] }) {
  return (
    <div className="kit-shortcuts">
      {groupByScope(shortcuts).map(([scope, group]) => (
        <section key={scope} className="kit-shortcuts__group">
          <div className="kit-shortcuts__scope">{scope}</div>
          {group.map((shortcut) => (
            <div key={shortcut.combo} className="kit-shortcuts__row">
              <span>{shortcut.label}</span>
              <kbd className="kit-keycap">{formatShortcut(shortcut.combo)}</kbd>
            </div>
          ))}
        </section>
      ))}
      <p className="kit-shortcuts__note">Plus: {formatShortcut("mod+s")} saves the active file in the Workspace.</p>
    </div>
  )
}
