// Texts compared as the user reads them, in the user's locale.

/// A session started under the C locale resolves to the POSIX collation, which puts every capital before every small
/// letter and tells case apart even at base sensitivity ("Zebra" before "apple"): English collation stands in there.
export function userCollator(options: Intl.CollatorOptions): Intl.Collator {
  const collator = new Intl.Collator(undefined, options)
  return collator.resolvedOptions().locale.includes("-u-va-posix") ? new Intl.Collator("en", options) : collator
}
