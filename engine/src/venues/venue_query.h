#pragma once
// The user's venue search text, read three ways: as a name, as an ISSN, and as an FTS5 query of quoted prefix
// terms. The text never reaches FTS5 as syntax, so quotes, stars, colons, minus signs and NEAR in it are only words.
#include <optional>
#include <string>
#include <string_view>

namespace fenk::engine {

// What names are compared by: ASCII letters lower-cased, runs of white space one blank, trimmed.
std::string venue_name_key(std::string_view name);

// "0028 0836", "00280836" and "0028-0836" → "0028-0836" (a final "x" upper-cased); nullopt when it is no ISSN.
std::optional<std::string> normalised_issn(std::string_view text);

// Runs of letters and digits (any non-ASCII byte counts as a letter), each quoted and marked as a prefix, all
// required: "nature comm" → "nature"* "comm"*. At most 16 terms; empty when the text has no letter or digit.
std::string venue_match_query(std::string_view text);

}
