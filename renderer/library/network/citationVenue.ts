// The kind of venue a cited work appeared in, guessed from its name; it colours the work's node.

export type CitationVenueType = "journal" | "conference" | "preprint" | "unknown"

// Tried in this order; the first list with a match decides.
// prettier-ignore
const VENUE_WORDS: ReadonlyArray<[CitationVenueType, string[]]> = [
  ["preprint", [
    "arxiv", "biorxiv", "medrxiv", "chemrxiv", "techrxiv", "ssrn", "preprint", "preprints", "research square",
    "osf", "hal"
  ]],
  ["conference", [
    "proceedings", "conference", "conf", "symposium", "symp", "workshop", "congress", "colloquium",
    "neural information processing", "neurips", "nips", "icml", "iclr", "cvpr", "iccv", "eccv", "aaai", "ijcai", "acl",
    "emnlp", "naacl", "coling", "interspeech", "icassp", "kdd", "sigir", "sigmod", "sigcomm", "sigchi", "vldb",
    "infocom", "usenix", "osdi", "sosp", "pldi", "popl", "oopsla", "chi", "uist", "www"
  ]],
  ["journal", [
    "journal", "transactions", "trans", "letters", "review", "reviews", "nature", "science", "cell", "lancet",
    "bulletin", "annals", "acta", "advances", "reports", "plos", "frontiers", "communications", "bmj", "jama",
    "ieee access", "magazine"
  ]],
]

// Whole words only ("trans" must not match "Transformers"); phrases match with their inner blanks as written.
const VENUE_PATTERNS = VENUE_WORDS.map(([type, words]) => [type, new RegExp(`\\b(?:${words.join("|")})\\b`)] as const)

export function classifyCitationVenue(venue: string | null | undefined): CitationVenueType {
  const name = (venue ?? "").trim().toLowerCase()
  if (!name) return "unknown"
  // Before the word lists: this journal's name starts with "Proceedings".
  if (name.includes("national academy of sciences")) return "journal"
  for (const [type, pattern] of VENUE_PATTERNS) if (pattern.test(name)) return type
  return "unknown"
}
