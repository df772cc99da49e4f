#pragma once
// The engine's manuscript records: one per paper the user writes, usually tied to its project folder. A folder
// has at most one manuscript, so registering it again (every workspace open) never adds a second.
#include "base/result.h"
#include "db/database.h"
#include "records/record_table.h"
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

struct Manuscript {
    std::string manuscript_id;
    std::string title;
    std::optional<std::string> root;
    std::optional<std::string> status;
    std::optional<std::string> venue_id;
    std::optional<std::string> venue_name;
    std::optional<std::string> deadline;
    std::optional<std::string> deadline_source;
    std::optional<std::string> deadline_source_url;
    std::string created_at;
    std::string updated_at;
};

// The manuscripts' table, for the store and its routes: root (a folder) and status are given at creation, the venue and
// deadline members by updates.
RecordTable<Manuscript> const& manuscript_records();

// A library reference linked to a manuscript.
struct LinkedPaper {
    std::string paper_id;
    std::string title;
    std::optional<int> year;
    std::string citekey;
};

// Both folders' identity: the canonical path when the folder exists, else the text without trailing separators.
bool same_folder(std::string_view first, std::string_view second);

class ManuscriptStore {
public:
    explicit ManuscriptStore(Database& database)
        : m_database(database)
    {
    }

    // Newest first.
    Result<std::vector<Manuscript>> list();
    // The folder's existing manuscript, unchanged, when `root` already has one.
    Result<Manuscript> create(RecordFields const&);
    // Nullopt for an unknown id. Error: "another manuscript already uses this folder".
    Result<std::optional<Manuscript>> update(std::string_view manuscript_id, RecordFields const& changes);
    // Removes the record and its paper links; an unknown id is not an error.
    Result<void> remove(std::string_view manuscript_id);
    // Links a library reference; linking again changes nothing. Errors: "manuscript not found",
    // "reference not found".
    Result<void> link_paper(std::string_view manuscript_id, std::string_view paper_id);
    // An absent link is not an error.
    Result<void> unlink_paper(std::string_view manuscript_id, std::string_view paper_id);

    // Nullopt for an unknown id.
    Result<std::optional<Manuscript>> get(std::string_view manuscript_id);
    // In link order; nullopt for an unknown manuscript.
    Result<std::optional<std::vector<LinkedPaper>>> linked_papers(std::string_view manuscript_id);

    // The citation keys the engine wrote into the manuscript's bibliography file.
    Result<std::set<std::string>> generated_keys(std::string_view manuscript_id);
    Result<void> set_generated_keys(std::string_view manuscript_id, std::set<std::string> const& keys);

private:
    Result<std::optional<Manuscript>> find(std::string_view manuscript_id);
    // The manuscript other than `except` whose folder is `root`.
    Result<std::optional<std::string>> holder_of(std::string_view root, std::string_view except);

    Database& m_database;
};

}
