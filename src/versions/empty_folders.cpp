#include "versions/empty_folders.h"
#include "versions/history_excludes.h"
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Deeper than this the walk stops: each level holds a descriptor open.
constexpr std::size_t depth_limit = 128;

struct DirectoryClose {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// Lists the folder open at `fd` once, by name and the type the listing gives (no status read for each file), and
// goes down into its subfolders; answers whether the folder holds anything. A folder is read once: whether it is
// empty is what its own listing found.
bool walk(int fd, std::string& relative, std::size_t depth, std::vector<std::string>& found)
{
    std::unique_ptr<DIR, DirectoryClose> directory(::fdopendir(fd));
    if (!directory) {
        ::close(fd);
        return true; // Unreadable: not known to be empty.
    }
    bool holds = false;
    std::vector<std::string> folders;
    while (auto const* entry = ::readdir(directory.get())) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        holds = true;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status { };
            folder = ::fstatat(::dirfd(directory.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(status.st_mode);
        }
        if (folder)
            folders.emplace_back(name);
    }
    if (depth >= depth_limit)
        return holds;
    for (auto const& name : folders) {
        auto const parent_length = relative.size();
        if (!relative.empty())
            relative += '/';
        relative += name;
        if (!is_excluded_folder(relative)) {
            int const child = ::openat(
                ::dirfd(directory.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A name with a line feed cannot be written one to a line; such a folder is simply not recorded.
            if (child >= 0 && !walk(child, relative, depth + 1, found) && relative.find('\n') == std::string::npos)
                found.push_back(relative);
        }
        relative.resize(parent_length);
    }
    return holds;
}

}

std::vector<std::string> empty_folders(std::filesystem::path const& root)
{
    std::vector<std::string> found;
    int const fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return found;
    std::string relative;
    walk(fd, relative, 0, found);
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
