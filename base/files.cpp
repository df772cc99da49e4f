#include "base/files.h"
#include "base/os_error.h"
#include "base/system.h"
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fenk {

Result<std::string> read_file(std::filesystem::path const& path, std::string const& what)
{
    auto fd = system::open(path, O_RDONLY, what);
    if (!fd)
        return fd.error();
    return system::read_rest(fd->get(), what);
}

Result<void> write_all(int fd, std::string_view content, std::string const& what)
{
    while (!content.empty()) {
        ssize_t const count = ::write(fd, content.data(), content.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return os_error(what, errno);
        content.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

// Short whatever the target's name, so a name at the file system's length limit can still be written.
static std::string temporary_name()
{
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    static constexpr char digits[] = "0123456789abcdef";
    std::string name(temporary_prefix);
    auto bits = generator();
    for (int i = 0; i < 16; ++i, bits >>= 4)
        name += digits[bits & 0xF];
    return name;
}

static Result<UniqueFd> create_temporary(int folder, std::string& temporary, std::string const& what)
{
    while (true) {
        temporary = temporary_name();
        auto fd = system::openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, what, 0666);
        if (fd || fd.error().os_code != EEXIST)
            return fd;
    }
}

static Result<void> fill(UniqueFd fd, std::string_view content, std::optional<mode_t> mode, std::string const& what)
{
    if (auto written = write_all(fd.get(), content, what); !written)
        return written;
    if (mode && ::fchmod(fd.get(), *mode) != 0)
        return os_error(what, errno);
    // On disk before the rename, so a crash leaves the old file or the new one, never an empty one.
    if (auto synced = system::fsync(fd.get(), what); !synced)
        return synced;
    return system::close(std::move(fd), what);
}

Result<void> write_file_atomically(
    std::filesystem::path const& target, std::string_view content, std::string const& what, Existing existing)
{
    auto const folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    auto directory = system::open(folder, O_RDONLY | O_DIRECTORY, what);
    if (!directory)
        return directory.error();
    return write_file_atomically_at(directory->get(), target.filename(), content, what, existing);
}

Result<void> write_file_atomically_at(
    int folder, std::string const& name, std::string_view content, std::string const& what, Existing existing)
{
    std::optional<mode_t> mode;
    if (existing == Existing::Replace) {
        if (auto status = system::fstatat(folder, name, AT_SYMLINK_NOFOLLOW, what); status && S_ISREG(status->st_mode))
            mode = status->st_mode & 07777;
    }

    std::string temporary;
    auto fd = create_temporary(folder, temporary, what);
    if (!fd)
        return fd.error();
    auto placed = fill(std::move(*fd), content, mode, what);
    if (placed) {
        unsigned const flags = existing == Existing::Replace ? 0 : RENAME_NOREPLACE;
        if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), flags) != 0) {
            int const code = errno;
            placed = os_error(what, code, code == EEXIST ? ErrorKind::Conflict : ErrorKind::Failed);
        }
    }
    if (!placed) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return placed;
    }
    // The rename itself is durable only once the folder is.
    ::fsync(folder);
    return {};
}

}
