#pragma once
// Making a project folder hold again what a version held, losing nothing: the present state is saved first,
// the version is written back, files added since are deleted, and the outcome is saved as one more version.
#include "versions/history_store.h"
#include <functional>
#include <nlohmann/json.hpp>

namespace fenk {

// Checks the hash, then holds VERSION_LOCK for the rest. Answers a VersionSaveResult {version, filesChanged}.
Result<nlohmann::json> restore_version(std::string const& root, std::filesystem::path const& base_dir,
    std::string const& hash, GitRunner const& runner = {});

// Removes one entry that git listed as added since the restored version, then each folder above it that this
// emptied, up to one the version had (`had_folder`). Leaves alone whatever lies outside the root through a link, is
// already gone, or is a folder (a repository of its own, or written back by the checkout).
void remove_added_entry(std::filesystem::path const& canonical_root, std::filesystem::path const& joined,
    std::function<bool(std::filesystem::path const&)> const& had_folder);

}
