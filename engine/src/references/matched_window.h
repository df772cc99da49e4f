#pragma once
// The part of a passage that best answers a query: what a prompt quotes when the whole passage would be too long.
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// The window of at most `limit` bytes with the most hits of `words` (as `full_text_words` gives them), cut at
// sentence ends where the sentences fit, else at blanks; the earliest of equal windows. A passage within `limit`
// is its own window. A word hits a token of the passage that equals it or shares its beginning up to the last three
// characters of the shorter one, and at least four: "retrieval" hits "retrieve", as the index's stemmer matched.
std::string matched_window(std::string_view passage, std::vector<std::string> const& words, std::size_t limit = 400);

}
