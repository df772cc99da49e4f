#pragma once
// Reads a project's editable text files into its full-text index. A file whose size and modification time are
// what they were at the last run is skipped unless the run is forced; files gone since are forgotten.
#include "project_index/store.h"
#include <filesystem>
#include <functional>
#include <string>

namespace fenk::engine {

// The detail the finished run reports ("Indexed 4 files", "Up to date"). `progress` gets the running one; `stopped`
// is asked before each file, and once it answers true the run ends with `indexing_stopped`.
inline constexpr char indexing_stopped[] = "indexing was stopped";
Result<std::string> index_project(ProjectIndexStore&, std::filesystem::path const& canonical_root, bool force,
    std::function<void(std::string const&)> const& progress, std::function<bool()> const& stopped);

}
