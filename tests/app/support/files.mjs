// What the app leaves on disk.
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join, relative } from 'node:path'

// Files under `folder` whose bytes hold `text`, in UTF-8 or in UTF-16 (as the web view keeps local storage),
// relative to the folder. The running app's databases come and go (a write-ahead log is removed when its database
// closes), so a file gone since the listing holds nothing.
export function filesHolding(folder, text) {
  const found = []
  for (const name of readdirSync(folder)) {
    const path = join(folder, name)
    try {
      const status = statSync(path)
      const holds = (bytes) => bytes.includes(Buffer.from(text, 'utf8')) || bytes.includes(Buffer.from(text, 'utf16le'))
      if (status.isDirectory()) found.push(...filesHolding(path, text).map((inner) => join(name, inner)))
      else if (status.isFile() && holds(readFileSync(path))) found.push(relative(folder, path))
    } catch (error) {
      if (error.code !== 'ENOENT') throw error
    }
  }
  return found
}
