#pragma once
// The citation graph the engine keeps: each library paper's cited works, and the library's full-text index read
// for citation suggestions.
#include "base/result.h"
#include "citations/common_citations.h"
#include "db/database.h"
#include "references/cited_work.h"
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct Suggestion {
    std::string paper_id;
    std::string citekey;
    std::string title;
    double score = 0; // Higher is better.
    std::vector<std::string> matched_words; // In the order the words were given.
};

// The stored works a set of papers cites, with what is needed to group them.
struct CitationScope {
    std::vector<CitedWork> works; // Citing papers in library order, then by position.
    std::map<std::string, std::string> citing_titles;
    LibraryIdentity library;
};

class CitationStore {
public:
    explicit CitationStore(Database& database)
        : m_database(database)
    {
    }

    // By position.
    Result<std::vector<CitedWork>> cited_works(std::string_view paper_id);
    // The list fetched as a whole replaces the paper's earlier one; a partial list only adds to or updates it, so
    // a failed refresh loses nothing. Also records the citing work's OpenAlex id when the paper had none.
    Result<void> store_cited_works(std::string_view paper_id, std::vector<CitedWork> const&, bool complete,
        std::optional<std::string> const& openalex_id);

    // The cited works of library papers: `paper_ids` (those that are library papers), or all of them.
    Result<CitationScope> scope(std::optional<std::vector<std::string>> const& paper_ids);

    // Library papers matching any of `words` in their metadata or indexed text, best first, without those whose
    // citekey is in `left_out`.
    Result<std::vector<Suggestion>> suggest(
        std::vector<std::string> const& words, std::set<std::string> const& left_out, int top_k);

private:
    Database& m_database;
};

}
