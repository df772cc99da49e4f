#pragma once
// Folders the shell granted, kept in SQLite so that a restarted engine still serves every open project and the PDF
// store: the shell never authorises again after a restart.
#include "base/result.h"
#include "db/database.h"
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fenk::engine {

enum class RootKind { Project, PdfStore };

class AuthorisedRoots {
public:
    static Result<std::unique_ptr<AuthorisedRoots>> load(Database&);

    // `path` is canonical, or for a store folder that does not exist yet its lexically normalised form.
    Result<void> grant(std::filesystem::path const& path, RootKind);

    // Whether this canonical folder was granted as that kind.
    bool contains(std::filesystem::path const& canonical, RootKind);

    // The granted folder of that kind that holds this canonical path, if any (for areas that read files).
    std::optional<std::filesystem::path> root_containing(std::filesystem::path const& canonical, RootKind);

    // Every folder granted as that kind, as stored.
    std::vector<std::filesystem::path> granted(RootKind);

    // Withdraws every grant of that kind; the shell grants a folder again when it is opened again.
    Result<void> forget(RootKind);

    // When this engine loaded its grants: a temporary file written before then was left by an earlier run.
    std::chrono::system_clock::time_point loaded_at() const { return m_loaded_at; }

private:
    explicit AuthorisedRoots(Database& database)
        : m_database(database)
    {
    }
    Result<void> store(std::string const& path, RootKind);

    Database& m_database;
    std::mutex m_mutex;
    std::set<std::pair<std::string, RootKind>> m_roots;
    std::chrono::system_clock::time_point const m_loaded_at = std::chrono::system_clock::now();
};

// The request's `root` made canonical and checked against the project grants.
// Errors: "project root is not open" (never granted), "project folder not found" (granted, now gone), "root must not
// contain U+0000".
Result<std::filesystem::path> open_project_root(AuthorisedRoots&, std::string_view root_text);

}
