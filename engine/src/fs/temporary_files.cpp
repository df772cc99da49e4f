#include "fs/temporary_files.h"
#include "base/files.h"
#include "base/unique_fd.h"
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fenk::engine {

namespace {

// Each level holds one descriptor, so the depth is bounded to keep a deep tree from using up the engine's.
constexpr int depth_limit = 64;

struct DirectoryClose {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

bool written_before(struct stat const& status, std::chrono::system_clock::time_point before)
{
    auto const written
        = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    // File times come from the kernel's coarse clock, which can lag the system clock by a tick or two: a file
    // written just after `before` may carry an earlier time, so only files clearly older count.
    constexpr auto clock_tick_margin = std::chrono::milliseconds(20);
    return written < before - clock_tick_margin;
}

// `budget` is the number of entries still to visit, shared by the whole walk.
std::size_t sweep(UniqueFd folder, std::chrono::system_clock::time_point before, int depth, std::size_t& budget)
{
    std::unique_ptr<DIR, DirectoryClose> directory(::fdopendir(folder.get()));
    if (!directory)
        return 0;
    folder.release(); // The directory stream owns it now.
    int const at = ::dirfd(directory.get());
    std::size_t removed = 0;
    while (budget > 0) {
        auto const* entry = ::readdir(directory.get());
        if (!entry)
            break;
        std::string_view const name = entry->d_name;
        if (name == "." || name == ".." || (name.size() == 4 && ::strcasecmp(entry->d_name, ".git") == 0))
            continue;
        --budget;
        struct stat status { };
        if (::fstatat(at, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode) && depth < depth_limit) {
            UniqueFd child(::openat(at, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child)
                removed += sweep(std::move(child), before, depth + 1, budget);
        } else if (S_ISREG(status.st_mode) && name.starts_with(temporary_prefix) && written_before(status, before)) {
            removed += ::unlinkat(at, entry->d_name, 0) == 0;
        }
    }
    return removed;
}

}

std::size_t remove_left_temporary_files(
    std::filesystem::path const& root, std::chrono::system_clock::time_point before, std::size_t entry_limit)
{
    UniqueFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top)
        return 0;
    return sweep(std::move(top), before, 0, entry_limit);
}

}
