#pragma once
// A page's text cut into the passages the full-text index holds.
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// Passages of at most `limit` bytes, cut at blank lines, else at sentence ends, else at a blank; a passage
// shorter than 40 characters is joined with the next. White space runs become one blank.
std::vector<std::string> split_passages(std::string_view page_text, std::size_t limit = 1200);

}
