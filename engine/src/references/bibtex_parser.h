#pragma once
// BibTeX as real files hold it: @string macros with # concatenation, month macros, @preamble and @comment,
// nested braces, quoted values, crossref, a byte-order mark and CRLF lines. A broken entry is skipped and
// reported; the entries after it are still read. Work is linear in the input: no recursion, every step advances.
#include "references/parsed_reference.h"
#include <string_view>

namespace fenk::engine {

ParsedFile parse_bibtex(std::string_view);

// Names of one BibTeX author field, split at " and " outside braces, each "Family, Given" turned into "Given Family".
std::vector<std::string> split_bibtex_names(std::string_view decoded_field);

}
