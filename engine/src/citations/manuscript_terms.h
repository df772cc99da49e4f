#pragma once
// What a manuscript's text says it is about, and what it already cites, read from LaTeX or Markdown source.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// The most frequent content words, most frequent first (ties: the earlier first): runs of at least 4 letters,
// lower case, without stop words, LaTeX commands, comments, or the keys and names inside \cite, \ref, \label,
// \begin and the like.
std::vector<std::string> content_words(std::string_view text, std::size_t limit = 12);

// Every key inside the braces of a citing command (\cite, \citep, \textcite, \autocite*, …).
std::set<std::string> cited_keys(std::string_view text);

}
