/*
 * Opens entries under a directory descriptor through the raw openat2 system call, so the kernel
 * itself refuses symbolic links and any resolution that climbs out of the folder. Every opener
 * passes the call's result to one mapper that turns errno into the shared error kinds. The folder
 * maker walks a relative path one component at a time, creating each level and then reopening it
 * below the previous descriptor.
 */
#include "base/beneath.h"
#include "base/os_error.h"
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fenk {

static Error escapes() { return Error { "path escapes the project root", ErrorKind::Denied }; }

// glibc 2.36 has no wrapper for openat2.
static int openat2(int folder, char const* path, int flags, mode_t mode, std::uint64_t resolve)
{
    open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // The kernel rejects a nonzero mode unless the flags create a file, so the mode is dropped
    // otherwise.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = resolve;
    while (true) {
        auto const fd = ::syscall(SYS_openat2, folder, path, &how, sizeof how);
        // EAGAIN: a rename elsewhere raced the resolution, which the kernel would rather retry than trust.
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
            return static_cast<int>(fd);
    }
}

static Result<UniqueFd> opened(int fd, std::string const& what)
{
    if (fd >= 0)
        return UniqueFd(fd);
    int const code = errno;
    switch (code) {
    case ENOSYS:
        return Error { "cannot confine file access: the system needs Linux 5.6 or later", ErrorKind::Unavailable,
            code };
    // ELOOP comes from a refused link, and EXDEV from a path that leaves the folder.
    case ELOOP:
    case EXDEV:
        return escapes();
    case ENOENT:
        return os_error(what, code, ErrorKind::NotFound);
    case EEXIST:
        return os_error(what, code, ErrorKind::Conflict);
    default:
        return os_error(what, code);
    }
}

Result<UniqueFd> open_anchor(std::filesystem::path const& root, std::string const& what)
{
    return opened(openat2(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY, 0, RESOLVE_NO_SYMLINKS), what);
}

Result<UniqueFd> open_beneath(
    int folder, std::filesystem::path const& relative, int flags, std::string const& what, mode_t mode)
{
    auto const* path = relative.empty() ? "." : relative.c_str();
    return opened(openat2(folder, path, flags, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), what);
}

Result<UniqueFd> make_folders_beneath(int folder, std::filesystem::path const& relative, std::string const& what)
{
    // Reopening the folder gives the result a descriptor of its own, even when `relative` has no
    // components.
    auto current = open_beneath(folder, ".", O_RDONLY | O_DIRECTORY, what);
    for (auto const& name : relative) {
        if (!current)
            return current;
        if (name.empty() || name == ".")
            continue;
        // An existing entry is accepted here; if it is a link, the open that follows refuses it.
        if (::mkdirat(current->get(), name.c_str(), 0777) != 0) {
            int const code = errno;
            if (code != EEXIST)
                return os_error(what, code);
        }
        current = open_beneath(current->get(), name, O_RDONLY | O_DIRECTORY, what);
    }
    return current;
}

}
