#include "dropped/dropped_paths.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fenk {

namespace {

// A link swapped in for a folder between resolving and opening is refused too (ELOOP), not only a final one.
int open_without_links(std::filesystem::path const& path)
{
    open_how how {};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long const fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); // A kernel or sandbox without openat2.
}

}

std::string DroppedPaths::key(std::filesystem::path const& path)
{
    // Component-wise equality: "a//b/" and "a/b" and "a/./b" are one path.
    std::filesystem::path normal;
    for (auto const& part : path) {
        if (part.empty() || part == ".")
            continue;
        normal /= part;
    }
    return normal.string();
}

void DroppedPaths::record(std::vector<std::filesystem::path> const& paths)
{
    std::lock_guard lock(m_mutex);
    if (m_paths.size() >= reset_threshold) {
        m_paths.clear();
        m_canonical.clear();
    }
    for (auto const& path : paths) {
        m_paths.insert(key(path));
        std::error_code error;
        auto canonical = std::filesystem::canonical(path, error);
        if (error)
            continue;
        m_paths.insert(key(canonical));
        m_canonical[key(path)] = canonical;
        m_canonical[key(canonical)] = canonical;
    }
}

bool DroppedPaths::contains(std::filesystem::path const& path) const
{
    std::lock_guard lock(m_mutex);
    return m_paths.contains(key(path));
}

std::optional<std::filesystem::path> DroppedPaths::canonical_at_drop(std::filesystem::path const& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_canonical.find(key(path));
    if (it == m_canonical.end())
        return std::nullopt;
    return it->second;
}

std::size_t DroppedPaths::size() const
{
    std::lock_guard lock(m_mutex);
    return m_paths.size();
}

Result<RawBytes> host_read_dropped_file(DroppedPaths const& dropped, std::string const& path)
{
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return Error { "file not found" };
    if (!dropped.contains(path) && !dropped.contains(canonical))
        return Error { "path was not dropped on the window" };

    // Read what was dropped, not what a link put in its place since: the canonical form recorded at drop time,
    // opened without following any link on the way.
    auto at_drop = dropped.canonical_at_drop(path);
    if (!at_drop)
        at_drop = dropped.canonical_at_drop(canonical);
    if (!at_drop) {
        // Nothing was there at drop time: read a file that came since only where no link leads to it.
        auto const written = std::filesystem::absolute(path, error).lexically_normal();
        if (error || written != canonical)
            return Error { "file is not readable as a dropped import" };
        at_drop = canonical;
    }
    if (*at_drop != canonical)
        return Error { "file is not readable as a dropped import" };
    UniqueFd fd(open_without_links(*at_drop));
    if (!fd) {
        int const code = errno;
        if (code == ELOOP)
            return Error { "file is not readable as a dropped import" };
        if (code == ENOENT)
            return Error { "file not found" };
        return os_error("cannot read dropped file", code);
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return Error { "file not found" };
    if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > DroppedPaths::largest_readable_file)
        return Error { "file is not readable as a dropped import" };

    RawBytes bytes;
    bytes.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.bytes.data() + done, bytes.bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return os_error("cannot read dropped file", errno);
        }
        if (n == 0)
            break; // Shrank while reading: answer what is there.
        done += static_cast<std::size_t>(n);
    }
    bytes.bytes.resize(done);
    return bytes;
}

}
