#include "base/system.h"
#include "base/os_error.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fenk::system {

// Runs `call` again while it is interrupted; the errno of a failure is read before anything can change it.
template <typename Call> static auto retried(Call const& call, int& code)
{
    while (true) {
        auto const result = call();
        if (result >= 0 || errno != EINTR) {
            code = result < 0 ? errno : 0;
            return result;
        }
    }
}

static Error failure(std::string const& what, int code)
{
    return os_error(what, code, code == EEXIST ? ErrorKind::Conflict : ErrorKind::Failed);
}

Result<UniqueFd> open(std::filesystem::path const& path, int flags, std::string const& what, mode_t mode)
{
    return openat(AT_FDCWD, path, flags, what, mode);
}

Result<UniqueFd> openat(
    int directory, std::filesystem::path const& path, int flags, std::string const& what, mode_t mode)
{
    int code = 0;
    int const fd = retried([&] { return ::openat(directory, path.c_str(), flags | O_CLOEXEC, mode); }, code);
    if (fd < 0)
        return failure(what, code);
    return UniqueFd(fd);
}

Result<struct stat> fstat(int fd, std::string const& what)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return failure(what, errno);
    return status;
}

Result<struct stat> stat(std::filesystem::path const& path, std::string const& what)
{
    return fstatat(AT_FDCWD, path, 0, what);
}

Result<struct stat> lstat(std::filesystem::path const& path, std::string const& what)
{
    return fstatat(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, what);
}

Result<struct stat> fstatat(int directory, std::filesystem::path const& path, int flags, std::string const& what)
{
    struct stat status { };
    if (::fstatat(directory, path.c_str(), &status, flags) != 0)
        return failure(what, errno);
    return status;
}

Result<void> mkdir(std::filesystem::path const& path, mode_t mode, std::string const& what)
{
    if (::mkdir(path.c_str(), mode) != 0)
        return failure(what, errno);
    return {};
}

Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to, std::string const& what)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return failure(what, errno);
    return {};
}

Result<void> rename_no_replace(
    std::filesystem::path const& from, std::filesystem::path const& to, std::string const& what)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return failure(what, errno);
    return {};
}

Result<void> unlink(std::filesystem::path const& path, std::string const& what)
{
    if (::unlink(path.c_str()) != 0)
        return failure(what, errno);
    return {};
}

Result<std::filesystem::path> readlink(std::filesystem::path const& path, std::string const& what)
{
    std::string target(256, '\0');
    while (true) {
        ssize_t const length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return failure(what, errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return std::filesystem::path(std::move(target));
        }
        target.resize(target.size() * 2); // Possibly cut short: try again with room to spare.
    }
}

Result<void> fsync(int fd, std::string const& what)
{
    int code = 0;
    if (retried([&] { return ::fsync(fd); }, code) != 0)
        return failure(what, code);
    return {};
}

Result<void> close(UniqueFd fd, std::string const& what)
{
    // Not retried: after EINTR the descriptor is already closed on Linux.
    if (::close(fd.release()) != 0)
        return failure(what, errno);
    return {};
}

Result<std::size_t> read(int fd, char* buffer, std::size_t size, std::string const& what)
{
    int code = 0;
    ssize_t const got = retried([&] { return ::read(fd, buffer, size); }, code);
    if (got < 0)
        return failure(what, code);
    return static_cast<std::size_t>(got);
}

Result<std::string> read_up_to(int fd, std::size_t size, std::string const& what)
{
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        auto const count = read(fd, bytes.data() + got, size - got, what);
        if (!count)
            return count.error();
        if (*count == 0)
            break;
        got += *count;
    }
    bytes.resize(got);
    return bytes;
}

Result<std::string> read_rest(int fd, std::string const& what)
{
    std::string content;
    char buffer[65536];
    for (;;) {
        auto const got = read(fd, buffer, sizeof buffer, what);
        if (!got)
            return got.error();
        if (*got == 0)
            return content;
        content.append(buffer, *got);
    }
}

}
