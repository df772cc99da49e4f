// Small common-citation fixtures for the network's tests.
import type { CommonCitation } from "../common/citationDisplay"

export function commonCitation(key: string, fields: Partial<CommonCitation> = {}): CommonCitation {
  return {
    key,
    title: "Work " + key,
    authors: [],
    year: null,
    venue: null,
    doi: null,
    openalex_id: null,
    cited_by_count: null,
    citing_paper_ids: [],
    citing_paper_titles: [],
    in_local_library: false,
    ...fields,
  }
}
