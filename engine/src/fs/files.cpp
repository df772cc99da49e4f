#include "fs/files.h"
#include "fs/text.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fenk::engine {

Result<std::string> read_text_file(std::filesystem::path const& path)
{
    // Non-blocking open: a FIFO must not hang the handler. No following of a link swapped in after resolution.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        int const code = errno;
        if (code == ENOENT || code == ELOOP)
            return Error { "file not found", ErrorKind::NotFound };
        return os_error("cannot read file", code);
    }
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        return os_error("cannot read file", errno);
    if (S_ISDIR(status.st_mode))
        return Error { "path is a folder", ErrorKind::InvalidInput };
    if (!S_ISREG(status.st_mode))
        return Error { "file is not a text file", ErrorKind::Unprocessable };
    if (static_cast<std::uintmax_t>(status.st_size) > read_limit)
        return Error { "file is too large to open (limit 10 MiB)", ErrorKind::TooLarge };

    std::string content;
    std::array<char, 65536> buffer;
    while (true) {
        auto const got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return os_error("cannot read file", errno);
        }
        if (got == 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
        if (content.size() > read_limit) // Grew while we read.
            return Error { "file is too large to open (limit 10 MiB)", ErrorKind::TooLarge };
    }
    if (!is_valid_utf8(content) || content.find('\0') != std::string::npos)
        return Error { "file is not a text file", ErrorKind::Unprocessable };
    return content;
}

static std::string random_suffix()
{
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix;
    auto bits = generator();
    for (int i = 0; i < 16; ++i, bits >>= 4)
        suffix += digits[bits & 0xF];
    return suffix;
}

static Result<void> write_all(int fd, std::string_view content)
{
    while (!content.empty()) {
        auto const written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return os_error("cannot write file", errno);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> write_file_atomically(std::filesystem::path const& target, std::string_view content)
{
    std::error_code failure;
    if (std::filesystem::is_directory(target, failure))
        return Error { "path is a folder", ErrorKind::InvalidInput };
    auto const folder = target.parent_path();
    std::filesystem::create_directories(folder, failure);
    if (failure)
        return os_error("cannot write file", failure);

    mode_t mode = 0644;
    if (struct stat existing { }; ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;

    auto const temporary = folder / (std::string(temporary_prefix) + random_suffix());
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd)
        return os_error("cannot write file", errno);
    auto cleanup = [&] { ::unlink(temporary.c_str()); };
    if (auto written = write_all(fd.get(), content); !written) {
        cleanup();
        return written;
    }
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
        int const code = errno;
        cleanup();
        return os_error("cannot write file", code);
    }
    if (::close(fd.release()) != 0) {
        int const code = errno;
        cleanup();
        return os_error("cannot write file", code);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int const code = errno;
        cleanup();
        if (code == EISDIR)
            return Error { "path is a folder", ErrorKind::InvalidInput };
        return os_error("cannot write file", code);
    }
    // The rename itself is durable only once the folder is.
    if (UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); directory)
        ::fsync(directory.get());
    return {};
}

bool is_editable(std::string_view name, std::uintmax_t size)
{
    if (size > editable_limit)
        return false;
    if (name == "README" || name == "LICENSE" || name == "Makefile")
        return true;
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    auto const extension = name.substr(dot + 1);
    static constexpr std::string_view editable[] = { "tex", "bib", "bst", "cls", "sty", "bbx", "cbx", "lbx", "dtx",
        "ins", "ltx", "md", "markdown", "txt", "json", "yaml", "yml", "toml", "csv", "tsv", "xml", "html", "css", "js",
        "ts", "py", "r", "lua", "sh", "cfg", "ini" };
    return std::any_of(std::begin(editable), std::end(editable), [&](std::string_view known) {
        return known.size() == extension.size() && ::strncasecmp(known.data(), extension.data(), known.size()) == 0;
    });
}

bool is_inside_git_folder(std::filesystem::path const& path, std::filesystem::path const& root)
{
    auto component = path.begin();
    for (auto it = root.begin(); it != root.end() && component != path.end(); ++it)
        ++component;
    for (; component != path.end(); ++component) {
        auto const name = component->native();
        if (name.size() == 4 && ::strncasecmp(name.c_str(), ".git", 4) == 0)
            return true;
    }
    return false;
}

}
