/*
 * Reads saved versions back from the git history kept for a project folder: the diff a version
 * made, and one file's text at that version or at its parent. Every function checks the hash
 * first, then the path where one is given, then that the history folder exists, so git runs only
 * for a well-formed request. The two file readers share those checks through versioned_file.
 * version_diff and version_file pass git's result on through run_git_checked, while
 * version_file_before reports only a missing git and turns any other failure into an empty string.
 */
#include "versions/version_contents.h"

namespace fenk {

namespace {

// Resolves the history folder for root under base_dir and fails while none exists, so git is never
// pointed at a missing directory.
Result<std::filesystem::path> existing_history(std::string const& root, std::filesystem::path const& base_dir)
{
    auto history_dir = history_dir_for_root(base_dir, root);
    if (!history_exists(history_dir))
        return Error { "no version history for this folder" };
    return history_dir;
}

// Carries the results of the shared checks; path holds what checked_version_path returned, not the
// caller's text.
struct VersionedFile {
    std::filesystem::path history_dir;
    std::string path; // Checked.
};

// The hash, then the path, then the history: a request with several faults gets the first one.
Result<VersionedFile> versioned_file(
    std::string const& root, std::filesystem::path const& base_dir, std::string const& hash, std::string const& path)
{
    if (!is_valid_version_hash(hash))
        return Error { "invalid version hash" };
    auto checked_path = checked_version_path(path);
    if (!checked_path)
        return checked_path.error();
    auto history_dir = existing_history(root, base_dir);
    if (!history_dir)
        return history_dir.error();
    return VersionedFile { std::move(*history_dir), std::move(*checked_path) };
}

}

bool is_valid_version_hash(std::string_view hash)
{
    // Six digits or 41 digits are refused; 40 is the length of a full SHA-1 object name.
    if (hash.size() < 7 || hash.size() > 40)
        return false;
    for (char c : hash) {
        // Only hex digits pass, so revision syntax such as "~1" or "^", spaces and non-ASCII bytes
        // never reach git's arguments.
        bool const digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return false;
    }
    return true;
}

Result<std::string> version_diff(
    std::string const& root, std::filesystem::path const& base_dir, std::string const& hash, GitRunner const& runner)
{
    if (!is_valid_version_hash(hash))
        return Error { "invalid version hash" };
    auto history_dir = existing_history(root, base_dir);
    if (!history_dir)
        return history_dir.error();
    return run_git_checked(
        root, *history_dir, { "show", "--no-color", "--format=", "--stat", "--patch", hash }, runner);
}

Result<std::string> version_file(std::string const& root, std::filesystem::path const& base_dir,
    std::string const& hash, std::string const& path, GitRunner const& runner)
{
    auto file = versioned_file(root, base_dir, hash, path);
    if (!file)
        return file.error();
    // "<hash>:<path>" is git's syntax for a file as stored at that revision.
    return run_git_checked(root, file->history_dir, { "show", "--no-color", hash + ":" + file->path }, runner);
}

Result<std::string> version_file_before(std::string const& root, std::filesystem::path const& base_dir,
    std::string const& hash, std::string const& path, GitRunner const& runner)
{
    auto file = versioned_file(root, base_dir, hash, path);
    if (!file)
        return file.error();
    // "~1" names the first parent, and plain run_git hands back the exit code instead of failing,
    // so the lines below decide the outcome.
    auto output = run_git(root, file->history_dir, { "show", "--no-color", hash + "~1:" + file->path }, runner);
    if (output.not_found)
        return Error { "git is not installed — version snapshots need git" };
    // Whatever else went wrong, there is no earlier content to show: the renderer shows the file as added.
    return output.code == 0 ? std::move(output.stdout_text) : std::string();
}

}
