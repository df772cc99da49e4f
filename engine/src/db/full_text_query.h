#pragma once
// A user's search text as an FTS5 query: its words, each quoted, joined with OR. The text never reaches FTS5 as
// syntax, so quotes, NEAR, column filters and stars in it are only words.
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// Words are runs of letters and digits (any non-ASCII character counts as a letter), lower-cased, at least 2
// characters, duplicates dropped, at most 32. Runs of Chinese, Japanese or Korean characters give their overlapping
// pairs of characters instead, as the passage index holds them.
std::vector<std::string> full_text_words(std::string_view text);

// The words quoted and joined with OR; empty when the text has no word.
std::string full_text_query(std::string_view text);

}
