#pragma once
// Bodies of the six version commands. Each checks that the root is open, then works on the root text exactly as
// the renderer sent it: that text names the project's history and is git's work tree.
#include "versions/history_store.h"
#include "versions/save_version.h"
#include <nlohmann/json.hpp>
#include <optional>

namespace fenk {

class ProjectRoots;

// {version, filesChanged}; holds VERSION_LOCK while it saves.
Result<nlohmann::json> project_save_version(ProjectRoots const&, Host const&, std::string const& root,
    std::optional<std::string> const& label, GitRunner const& runner = {},
    WhenUnchanged when_unchanged = WhenUnchanged::Refuse);
// The newest 50 versions, newest first; [] for a project never saved.
Result<nlohmann::json> project_list_versions(
    ProjectRoots const&, Host const&, std::string const& root, GitRunner const& runner = {});
// Texts: git's statistics and patch of the version; a file in it; the same file in the version before ("" if none).
Result<nlohmann::json> project_version_diff(
    ProjectRoots const&, Host const&, std::string const& root, std::string const& hash, GitRunner const& runner = {});
Result<nlohmann::json> project_version_file(ProjectRoots const&, Host const&, std::string const& root,
    std::string const& hash, std::string const& path, GitRunner const& runner = {});
Result<nlohmann::json> project_version_file_before(ProjectRoots const&, Host const&, std::string const& root,
    std::string const& hash, std::string const& path, GitRunner const& runner = {});
// {version, filesChanged} of the final snapshot; sends project:changed "version-restore" on success.
Result<nlohmann::json> project_restore_version(
    ProjectRoots const&, Host&, std::string const& root, std::string const& hash, GitRunner const& runner = {});

}
