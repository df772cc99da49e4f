#pragma once
// The user's venue search text, read three ways: as a name, as an ISSN, and as an FTS5 query of quoted prefix
// phrases. The text never reaches FTS5 as syntax, so quotes, stars, colons, minus signs and NEAR in it are only words.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// What names are compared by: ASCII letters lower-cased, runs of white space one blank, trimmed.
std::string venue_name_key(std::string_view name);

// "0028 0836", "00280836" and "0028-0836" → "0028-0836" (a final "x" upper-cased); nullopt when it is no ISSN.
std::optional<std::string> normalised_issn(std::string_view text);

struct VenueMatchQuery {
    // Every word of the text, all required.
    std::string all;
    // Only the words with letters beyond ASCII, for the index that keeps accents: "ü" asks for ü, not for u.
    std::string marked;
};

// Each blank-separated word of the text becomes one quoted prefix phrase of its runs of letters and digits (any
// non-ASCII byte counts as a letter), so what joins them inside the word still joins them: "nature comm" →
// "nature"* "comm"*, "1=1" → "1 1"*, "IEEE/CVF" → "IEEE CVF"*. Words without a letter or digit are dropped. At most
// 16 words; both empty when the text has no letter or digit.
VenueMatchQuery venue_match_query(std::string_view text);

// The initials a venue is known by, from its name: "Proceedings of the National Academy of Sciences" → "PNAS";
// small words are skipped, words in capitals count whole ("Journal of the ACM" → "JACM"), parentheses are left
// out, and a leading publisher in capitals may be dropped ("IEEE Transactions on Pattern Analysis" → "IEEETPA",
// "TPA"). Names of one word have none.
std::vector<std::string> venue_acronyms(std::string_view name);

}
