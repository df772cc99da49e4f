#pragma once
// What the files of the reference store share: how a paper's row is read and written, and an import's state. Included
// by the store's own files only.
#include "references/store.h"
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

namespace reference_rows {

// The columns `read_paper` reads, from `papers p`.
inline constexpr char const* paper_columns
    = "p.seq, p.paper_id, p.title, p.authors, p.year, p.venue, p.doi, p.abstract, p.citekey, "
      "p.cited_by_count, p.open_access_url, p.index_status, p.created_at, p.openalex_id, "
      "(SELECT COUNT(*) FROM manuscript_papers m WHERE m.paper_id = p.paper_id), p.text_status, p.in_library";
// Where the columns a query adds after `paper_columns` begin.
inline constexpr int paper_column_count = 17;

std::vector<std::string> authors_from_json(std::string const& text);
Reference read_paper(Statement const& row);
bool file_exists(std::string const& path);
// A key BibTeX can write and read back.
bool usable_key(std::string_view key);
// The address when it is http: or https:.
std::optional<std::string> web_url(std::optional<std::string> const& url);
std::string fields_json(std::vector<EntryField> const& fields);
std::vector<EntryField> fields_from_json(std::string const& text);
std::string entry_hash(std::string_view type, std::string_view key, std::string_view fields);
std::string search_authors(std::vector<std::string> const& authors);
Result<void> erase_papers(Database& database, std::string_view papers, std::string_view value);

}

// One import's state: its id, and where each citation key base's suffixes go on, so that entries sharing a base
// (one author, one year) take constant time each rather than probing every key taken before.
class ReferenceStore::Import {
public:
    std::string id;
    std::map<std::string, std::size_t> next_suffix;
    std::map<std::string, Statement, std::less<>> prepared; // Each statement prepared once for the whole file.
};

}
