#pragma once
// Project search: literal or RE2 pattern (linear time, bounded memory), line by line, with columns in UTF-16 units
// as the editor counts them.
#include "base/result.h"
#include "fs/tree.h"
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace re2 {
class RE2;
}

namespace fenk::engine {

inline constexpr std::size_t search_match_limit = 2000;
inline constexpr std::size_t preview_limit = 4000; // UTF-16 units.

struct SearchQuery {
    std::string text;
    bool case_sensitive = false;
    bool whole_word = false;
    bool use_regex = false;
};

struct SearchMatch {
    std::size_t line = 0; // 1-based.
    std::size_t column = 0; // UTF-16 units from the line start.
    std::size_t end_column = 0; // Exclusive.
    std::string preview;
};

class SearchPattern {
public:
    // Error: "invalid regular expression: <cause>".
    static Result<SearchPattern> compile(SearchQuery const&);
    SearchPattern(SearchPattern&&) noexcept;
    ~SearchPattern();

    // Appends the matches of `content` until `out` holds `limit`; true when it stopped at the limit.
    bool find_all(std::string_view content, std::vector<SearchMatch>& out, std::size_t limit) const;

private:
    SearchPattern(std::unique_ptr<re2::RE2>, bool whole_word, bool lines_only);
    void find_in_line(
        std::string_view line, std::size_t number, std::vector<SearchMatch>& out, std::size_t limit) const;
    std::unique_ptr<re2::RE2> m_pattern;
    bool m_whole_word;
    bool m_lines_only; // Line anchors: whole-text matching would miss some, so every line is matched alone.
};

// The FsSearchResult of the contract: {files, total_matches, truncated} and "error" only on failure. Files are read
// and searched in parallel, one at a time per thread; the result is as if they were searched in tree order.
// Each file is opened below the canonical `root`'s descriptor, so a folder swapped for a link leads nowhere.
nlohmann::json search_project(std::filesystem::path const& root, std::vector<TreeNode> const& tree, SearchQuery const&,
    std::size_t limit = search_match_limit);

}
