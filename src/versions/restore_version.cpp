#include "versions/restore_version.h"
#include "base/files.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "versions/empty_folders.h"
#include "versions/history_excludes.h"
#include "versions/list_versions.h"
#include "versions/save_version.h"
#include "versions/version_contents.h"
#include "versions/version_lock.h"
#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <set>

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

Result<void> write_file(std::filesystem::path const& path, std::string_view content, std::string const& what)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return os_error(what, errno);
    return write_all(fd.get(), content, what);
}

// A file the tree holds under `relative`, reached through folders only: git refuses a path beyond a link.
bool is_file_in_tree(std::filesystem::path const& root, std::string const& relative)
{
    namespace fs = std::filesystem;
    std::error_code error;
    auto entry = root;
    fs::path const path(relative);
    for (auto piece = path.begin(); piece != path.end(); ++piece) {
        entry /= *piece;
        auto const status = fs::symlink_status(entry, error);
        if (error)
            return false;
        if (std::next(piece) == path.end())
            return fs::is_regular_file(status) || fs::is_symlink(status);
        if (!fs::is_directory(status))
            return false;
    }
    return false;
}

// "dir/" stands for everything under it, as ls-files --directory lists a wholly ignored folder.
bool is_listed(std::set<std::string> const& listed, std::string const& path)
{
    if (listed.contains(path))
        return true;
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (listed.contains(path.substr(0, slash + 1)))
            return true;
    }
    return false;
}

// Ignored files are never staged, so the checkout would overwrite them with nothing to bring them back. Those the
// chosen version holds are staged by force, to go into the "Before restore" snapshot.
Result<void> stage_ignored_files_of_version(std::string const& root, std::filesystem::path const& history_dir,
    std::string const& hash, std::vector<std::string> const& pathspec, GitRunner const& runner)
{
    std::vector<std::string> ignored_arguments { "ls-files", "-z", "--others", "--ignored", "--exclude-standard",
        "--directory", "--" };
    ignored_arguments.insert(ignored_arguments.end(), pathspec.begin(), pathspec.end());
    auto ignored = run_git_checked(root, history_dir, ignored_arguments, runner);
    if (!ignored)
        return ignored.error();
    auto const ignored_paths = split_at_nul(ignored.value());
    if (ignored_paths.empty())
        return {};
    std::set<std::string> const hidden(ignored_paths.begin(), ignored_paths.end());

    auto tree = run_git_checked(root, history_dir, { "ls-tree", "-r", "-z", "--full-tree", hash }, runner);
    if (!tree)
        return tree.error();
    std::string overwritten;
    for (auto const& line : split_at_nul(tree.value())) {
        // "<mode> <type> <object>\t<path>"; gitlinks have the type "commit".
        auto const tab = line.find('\t');
        auto const type_start = line.find(' ') + 1;
        if (tab == std::string::npos || line.compare(type_start, 5, "blob ") != 0)
            continue;
        auto const path = line.substr(tab + 1);
        if (is_listed(hidden, path) && is_file_in_tree(root, path))
            overwritten.append(path).push_back('\0');
    }
    if (overwritten.empty())
        return {};

    // Too many names for one command line: git reads them from a file in the history folder, names taken literally.
    auto const list = history_dir / "restore-ignored-paths";
    if (auto written = write_file(list, overwritten, "cannot list ignored files"); !written)
        return written.error();
    auto staged = run_git_checked(root, history_dir,
        { "--literal-pathspecs", "add", "-f", "--pathspec-from-file=" + list.string(), "--pathspec-file-nul" }, runner);
    std::error_code ignored_error;
    std::filesystem::remove(list, ignored_error);
    if (!staged)
        return staged.error();
    return {};
}

// The folders the chosen version had: those its files lie in and the empty ones in force at it, which the version
// itself or the nearest one before it recorded (a save records them only when they changed). A version with no record
// at or before it was saved before versions recorded their empty folders: it answers that it had every folder, so
// nothing of the user's is removed.
class FoldersAtVersion {
public:
    FoldersAtVersion(std::string const& root, std::filesystem::path const& history_dir, std::string const& hash,
        GitRunner const& runner)
        : m_root(root)
        , m_history_dir(history_dir)
        , m_hash(hash)
        , m_runner(runner)
    {
        // Newest first; a label that only looks like a record is passed over.
        auto messages = run_git_checked(
            root, history_dir, { "log", "-z", "--format=%B", "--grep=^Empty folders:", hash }, runner);
        for (auto const& message : messages ? split_at_nul(messages.value()) : std::vector<std::string>()) {
            if ((m_recorded_empty = read_empty_folders_record(message)))
                break;
        }
    }

    std::vector<std::string> const& recorded_empty() const
    {
        static std::vector<std::string> const none;
        return m_recorded_empty ? *m_recorded_empty : none;
    }

    bool had(std::string const& folder)
    {
        if (!m_recorded_empty)
            return true;
        auto const inside = folder + "/";
        for (auto const& empty : *m_recorded_empty) {
            if (empty == folder || empty.starts_with(inside))
                return true;
        }
        if (!m_folders_of_files)
            m_folders_of_files = read_folders_of_files();
        return !m_folders_of_files || m_folders_of_files->contains(folder);
    }

private:
    std::optional<std::set<std::string>> read_folders_of_files() const
    {
        auto listed = run_git_checked(
            m_root, m_history_dir, { "ls-tree", "-r", "-z", "--name-only", "--full-tree", m_hash }, m_runner);
        if (!listed)
            return std::nullopt;
        std::set<std::string> folders;
        for (auto const& path : split_at_nul(listed.value())) {
            for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                folders.insert(path.substr(0, slash));
        }
        return folders;
    }

    std::string const& m_root;
    std::filesystem::path const& m_history_dir;
    std::string const& m_hash;
    GitRunner const& m_runner;
    std::optional<std::vector<std::string>> m_recorded_empty;
    std::optional<std::set<std::string>> m_folders_of_files;
};

// Makes the folders of `relative` that are missing, one level at a time below the root, never through a link or
// over a file that stands in the way.
void make_folder_inside(std::filesystem::path const& canonical_root, std::filesystem::path const& relative)
{
    namespace fs = std::filesystem;
    auto folder = canonical_root;
    for (auto const& piece : relative) {
        folder /= piece;
        std::error_code error;
        auto const status = fs::symlink_status(folder, error);
        if (fs::is_directory(status))
            continue;
        if (fs::exists(status) || !fs::create_directory(folder, error))
            return;
    }
}

Result<nlohmann::json> restore_locked(
    std::string const& root, std::filesystem::path const& base_dir, std::string const& hash, GitRunner const& runner)
{
    auto const history_dir = history_dir_for_root(base_dir, root);
    if (!history_exists(history_dir))
        return Error { "no version history for this folder" };
    auto const short_hash = hash.substr(0, 7);

    auto const pathspec = history_pathspec();
    auto with_pathspec = [&](std::vector<std::string> arguments) {
        arguments.push_back("--");
        arguments.insert(arguments.end(), pathspec.begin(), pathspec.end());
        return arguments;
    };

    if (auto staged = stage_ignored_files_of_version(root, history_dir, hash, pathspec, runner); !staged)
        return staged.error();
    if (auto before = save_version(root, "Before restore to " + short_hash, base_dir, runner);
        !before && !is_no_changes_error(before.error().text))
        return before.error();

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
    if (error)
        return os_error("cannot resolve project root", error); // The added files would stay, unreported.
    FoldersAtVersion at_version(root, history_dir, hash, runner);
    auto const had_folder = [&](std::filesystem::path const& folder) {
        return at_version.had(folder.lexically_relative(canonical_root).generic_string());
    };
    for (auto const& path : added_paths) {
        auto joined = checked_restore_path(root, path);
        if (!joined)
            return joined.error();
        remove_added_entry(canonical_root, *joined, had_folder);
    }
    for (auto const& folder : at_version.recorded_empty()) {
        if (checked_restore_path(root, folder))
            make_folder_inside(canonical_root, folder);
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

void remove_added_entry(std::filesystem::path const& canonical_root, std::filesystem::path const& joined,
    std::function<bool(std::filesystem::path const&)> const& had_folder)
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
    // Git lists files, not folders: a folder that came after the version goes once this emptied it.
    for (auto folder = parent; !error && folder != canonical_root && is_within(folder, canonical_root);
         folder = folder.parent_path()) {
        if (!fs::is_empty(folder, error) || error || had_folder(folder) || !fs::remove(folder, error))
            break;
    }
}

Result<nlohmann::json> restore_version(
    std::string const& root, std::filesystem::path const& base_dir, std::string const& hash, GitRunner const& runner)
{
    if (!is_valid_version_hash(hash))
        return Error { "invalid version hash" };
    std::lock_guard hold(VERSION_LOCK);
    return restore_locked(root, base_dir, hash, runner);
}

}
