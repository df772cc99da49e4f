#include "versions/restore_version.h"
#include "versions/history_excludes.h"
#include "versions/list_versions.h"
#include "versions/save_version.h"
#include "versions/version_contents.h"
#include "versions/version_lock.h"
#include <algorithm>
#include <mutex>

namespace fenk {

namespace {

bool is_within(std::filesystem::path const& path, std::filesystem::path const& folder)
{
    auto const [left, right] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return left == folder.end();
}

// NUL-separated, as git printed it: names are neither quoted nor trimmed.
std::vector<std::string> split_at_nul(std::string_view text)
{
    std::vector<std::string> pieces;
    while (!text.empty()) {
        auto end = text.find('\0');
        if (end != 0)
            pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return pieces;
}

Result<nlohmann::json> restore_locked(std::string const& root, std::filesystem::path const& base_dir,
    std::string const& hash, GitRunner const& runner)
{
    auto const history_dir = history_dir_for_root(base_dir, root);
    if (!history_exists(history_dir))
        return Error { "no version history for this folder" };
    auto const short_hash = hash.substr(0, 7);

    if (auto before = save_version(root, "Before restore to " + short_hash, base_dir, runner);
        !before && !is_no_changes_error(before.error().text))
        return before.error();

    auto with_pathspec = [](std::vector<std::string> arguments) {
        auto const pathspec = history_pathspec();
        arguments.push_back("--");
        arguments.insert(arguments.end(), pathspec.begin(), pathspec.end());
        return arguments;
    };
    // Renames would hide the new name from the added files, and quoting would garble unusual names.
    auto added = run_git_checked(root, history_dir,
        with_pathspec({ "-c", "core.quotePath=false", "diff", "--name-only", "-z", "--no-renames", "--diff-filter=A",
            hash, "HEAD" }),
        runner);
    if (!added)
        return added.error();
    auto const added_paths = split_at_nul(added.value());

    if (auto checkout = run_git_checked(root, history_dir, with_pathspec({ "checkout", hash }), runner); !checkout)
        return checkout.error();

    std::error_code error;
    auto const canonical_root = std::filesystem::canonical(root, error);
    for (auto const& path : added_paths) {
        auto joined = checked_restore_path(root, path);
        if (!joined)
            return joined.error();
        if (!error)
            remove_added_entry(canonical_root, *joined);
    }

    auto restored = save_version(root, "Restored " + short_hash, base_dir, runner);
    if (restored || !is_no_changes_error(restored.error().text))
        return restored;
    auto newest = list_versions(root, base_dir, 1, runner);
    if (!newest)
        return newest.error();
    if (newest->empty())
        return restored.error();
    return nlohmann::json { { "version", newest.value()[0] }, { "filesChanged", 0 } };
}

}

void remove_added_entry(std::filesystem::path const& canonical_root, std::filesystem::path const& joined)
{
    namespace fs = std::filesystem;
    auto const name = joined.filename();
    if (name.empty() || name == "." || name == "..")
        return;
    std::error_code error;
    // The parent is resolved, so a folder that became a link to elsewhere cannot lead the removal outside.
    auto const parent = fs::canonical(joined.parent_path(), error);
    if (error || !is_within(parent, canonical_root))
        return;
    auto const entry = parent / name;
    auto const status = fs::symlink_status(entry, error);
    if (error || !fs::exists(status))
        return;
    // Git lists files, links and nested repositories, never plain folders: a folder here is either a repository
    // of its own, which no snapshot holds, or one the checkout has just written back in place of an added file.
    if (fs::is_directory(status))
        return;
    fs::remove(entry, error); // A link goes as a link, never what it points to.
    // Git lists files, not folders: a folder added since the version goes once nothing is left in it.
    for (auto folder = parent; !error && folder != canonical_root && is_within(folder, canonical_root);
         folder = folder.parent_path()) {
        if (!fs::is_empty(folder, error) || error || !fs::remove(folder, error))
            break;
    }
}

Result<nlohmann::json> restore_version(std::string const& root, std::filesystem::path const& base_dir,
    std::string const& hash, GitRunner const& runner)
{
    if (!is_valid_version_hash(hash))
        return Error { "invalid version hash" };
    std::lock_guard hold(VERSION_LOCK);
    return restore_locked(root, base_dir, hash, runner);
}

}
