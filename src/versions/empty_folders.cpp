#include "versions/empty_folders.h"
#include "versions/history_excludes.h"
#include <algorithm>

namespace fenk {

namespace {

constexpr std::string_view record_heading = "Empty folders:";
constexpr std::string_view no_folders = " none";

// The exclusions that name folders: a plain name at the top ("build"), or "**/<name>/**" at any depth.
bool is_excluded_folder(std::string_view relative)
{
    for (std::string_view pattern : HISTORY_EXCLUDES) {
        if (pattern.find('*') == std::string_view::npos) {
            if (relative == pattern || (relative.starts_with(pattern) && relative[pattern.size()] == '/'))
                return true;
            continue;
        }
        if (!pattern.starts_with("**/") || !pattern.ends_with("/**"))
            continue;
        auto const name = pattern.substr(3, pattern.size() - 6);
        for (std::string_view rest = relative; !rest.empty();) {
            auto const slash = rest.find('/');
            if (rest.substr(0, slash) == name)
                return true;
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        }
    }
    return false;
}

}

std::vector<std::string> empty_folders(std::filesystem::path const& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator entries(root, fs::directory_options::skip_permission_denied, error);
    for (auto end = fs::recursive_directory_iterator(); !error && entries != end; entries.increment(error)) {
        if (!entries->is_directory(error) || entries->is_symlink(error))
            continue;
        auto const relative = entries->path().lexically_relative(root).generic_string();
        if (is_excluded_folder(relative)) {
            entries.disable_recursion_pending();
            continue;
        }
        // A name with a line feed cannot be written one to a line; such a folder is simply not recorded.
        if (fs::is_empty(entries->path(), error) && !error && relative.find('\n') == std::string::npos)
            found.push_back(relative);
        error.clear();
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string empty_folders_record(std::vector<std::string> const& folders)
{
    std::string record(record_heading);
    if (folders.empty())
        return record.append(no_folders);
    for (auto const& folder : folders)
        record.append("\n").append(folder);
    return record;
}

std::optional<std::vector<std::string>> read_empty_folders_record(std::string_view message)
{
    // The record is the last paragraph: the label before it may hold anything.
    auto const start = message.rfind(std::string("\n\n").append(record_heading));
    if (start == std::string_view::npos)
        return std::nullopt;
    auto rest = message.substr(start + 2 + record_heading.size());
    while (rest.ends_with('\n'))
        rest.remove_suffix(1);
    std::vector<std::string> folders;
    if (rest == no_folders)
        return folders;
    while (rest.starts_with('\n')) {
        rest.remove_prefix(1);
        auto const end = rest.find('\n');
        if (end != 0)
            folders.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return rest.empty() ? std::optional(std::move(folders)) : std::nullopt;
}

}
