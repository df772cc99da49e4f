#pragma once
// Chinese, Japanese and Korean text in full-text search. Those scripts do not put blanks between words, so the
// standard tokenizer makes a whole run of them (often a whole sentence) one token, which no word of a question
// matches. The "cjk" tokenizer wraps another one (its arguments name it, as "porter" does) and splits such runs into
// overlapping pairs of characters; a question's runs are split the same way.
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// Han ideographs, kana and Hangul.
bool is_cjk(char32_t c);

bool holds_cjk(std::string_view text);

// A word as the tokenizer splits it: each run of these scripts as its overlapping pairs of characters (a run of one
// character as itself), the rest as it is.
std::vector<std::string> cjk_split(std::string_view word);

// Registers the tokenizer on a connection; false when its FTS5 cannot take it.
bool register_cjk_tokenizer(sqlite3* connection);

}
