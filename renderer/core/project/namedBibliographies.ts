// The bibliography file each open manuscript names (\bibliography, \addbibresource), by project root, as its
// workspace reads it from the text being written: a reference cited into the manuscript from elsewhere (the
// Library) is written there rather than to references.bib, which the document may not read.

/// A project path, or a name that lies outside the project folder.
export type NamedBibliographyFile = { path: string } | { outside: string }

type Lookup = () => NamedBibliographyFile | null

const lookups = new Map<string, Lookup>()

/// Registers the open workspace's lookup for its root; answers what unregisters it.
export function provideNamedBibliography(root: string, lookup: Lookup): () => void {
  lookups.set(root, lookup)
  return () => {
    if (lookups.get(root) === lookup) lookups.delete(root)
  }
}

/// What the manuscript at `root` names now; null when it names none or no workspace has it open.
export function namedBibliographyOf(root: string): NamedBibliographyFile | null {
  return lookups.get(root)?.() ?? null
}
