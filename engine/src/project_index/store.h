#pragma once
// The project full-text index in SQLite: the text of every editable file of a project root, with the size and
// modification time each had when it was read, and the one indexing job a root has at a time.
#include "base/result.h"
#include "db/database.h"
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace fenk::engine {

struct IndexedFileState {
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(IndexedFileState const&) const = default;
};

class ProjectIndexStore {
public:
    explicit ProjectIndexStore(Database& database)
        : m_database(database)
    {
    }

    struct Queued {
        std::string job_id;
        bool is_new = false;
    };
    // The root's job that is still queued or running, else a new queued one. A forced request makes a job that
    // has not started yet forced too.
    Result<Queued> queue(std::string const& canonical_root, bool force);

    // Every indexed file of the root by its path below the root.
    Result<std::map<std::string, IndexedFileState>> files(std::string const& canonical_root);
    // Replaces the file's text and state.
    Result<void> store(
        std::string const& canonical_root, std::string const& rel_path, IndexedFileState, std::string_view text);
    // Forgets the files of the root that are not among `present`.
    Result<void> keep_only(std::string const& canonical_root, std::set<std::string> const& present);

private:
    Database& m_database;
};

}
