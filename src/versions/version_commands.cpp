/*
 * Bodies of the version commands. Each first confirms through require_open_root that the root is
 * open, then resolves the history base folder from the host. Only then does it call the save,
 * list, contents or restore code with the root text unchanged. Text answers are wrapped as JSON
 * strings, saves run under VERSION_LOCK, and a successful restore emits a project-changed event.
 */
#include "versions/version_commands.h"
#include "project/project_roots.h"
#include "versions/list_versions.h"
#include "versions/restore_version.h"
#include "versions/save_version.h"
#include "versions/version_contents.h"
#include "versions/version_lock.h"
#include <mutex>

namespace fenk {

namespace {

// The root check's canonical path is dropped: the history belongs to the root text as given.
Result<std::filesystem::path> open_root_history_base(
    ProjectRoots const& roots, Host const& host, std::string const& root)
{
    // The root check comes first, so an unopened root reports that error even when the data folder
    // also cannot be resolved.
    if (auto open = require_open_root(roots, root); !open)
        return open.error();
    return history_base_dir(host);
}

Result<nlohmann::json> as_json(Result<std::string> text)
{
    if (!text)
        return text.error();
    // A text answer becomes a JSON string value; errors pass through as they are.
    return nlohmann::json(std::move(text).value());
}

}

Result<nlohmann::json> project_save_version(ProjectRoots const& roots, Host const& host, std::string const& root,
    std::optional<std::string> const& label, GitRunner const& runner, WhenUnchanged when_unchanged)
{
    auto base_dir = open_root_history_base(roots, host, root);
    if (!base_dir)
        return base_dir.error();
    // The lock is taken only after both checks, so a rejected call never waits on it; it makes
    // saves of any projects run one at a time, while lists and contents take no lock.
    std::lock_guard hold(VERSION_LOCK);
    // An absent label becomes the empty string, which save_version treats as blank and names by
    // the time.
    return save_version(root, label.value_or(""), *base_dir, runner, when_unchanged);
}

Result<nlohmann::json> project_list_versions(
    ProjectRoots const& roots, Host const& host, std::string const& root, GitRunner const& runner)
{
    auto base_dir = open_root_history_base(roots, host, root);
    if (!base_dir)
        return base_dir.error();
    return list_versions(root, *base_dir, 0, runner);
}

Result<nlohmann::json> project_version_diff(ProjectRoots const& roots, Host const& host, std::string const& root,
    std::string const& hash, GitRunner const& runner)
{
    auto base_dir = open_root_history_base(roots, host, root);
    if (!base_dir)
        return base_dir.error();
    return as_json(version_diff(root, *base_dir, hash, runner));
}

Result<nlohmann::json> project_version_file(ProjectRoots const& roots, Host const& host, std::string const& root,
    std::string const& hash, std::string const& path, GitRunner const& runner)
{
    auto base_dir = open_root_history_base(roots, host, root);
    if (!base_dir)
        return base_dir.error();
    return as_json(version_file(root, *base_dir, hash, path, runner));
}

Result<nlohmann::json> project_version_file_before(ProjectRoots const& roots, Host const& host, std::string const& root,
    std::string const& hash, std::string const& path, GitRunner const& runner)
{
    auto base_dir = open_root_history_base(roots, host, root);
    if (!base_dir)
        return base_dir.error();
    return as_json(version_file_before(root, *base_dir, hash, path, runner));
}

Result<nlohmann::json> project_restore_version(
    ProjectRoots const& roots, Host& host, std::string const& root, std::string const& hash, GitRunner const& runner)
{
    auto base_dir = open_root_history_base(roots, host, root);
    if (!base_dir)
        return base_dir.error();
    auto restored = restore_version(root, *base_dir, hash, runner);
    // Only a successful restore emits the event, with an empty path list.
    if (restored)
        emit_project_changed(host, root, "version-restore", {});
    return restored;
}

}
