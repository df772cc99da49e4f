/*
 * Reads and writes project text files within size, type and encoding limits. Every read ends in
 * read_text on an already open descriptor, so its checks apply to the very file opened; each open
 * refuses a final symlink and does not block. Writes go through the atomic writers of
 * base/files.h, either by path or through folder descriptors opened beneath the root's anchor.
 * is_editable and is_inside_git_folder only look at names.
 */
#include "fs/files.h"
#include "base/beneath.h"
#include "base/files.h"
#include "base/os_error.h"
#include "base/system.h"
#include "base/text.h"
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

namespace fenk::engine {

static Error is_a_folder() { return Error { "path is a folder", ErrorKind::InvalidInput }; }
static Error not_text() { return Error { "file is not a text file", ErrorKind::Unprocessable }; }
static Error too_large() { return Error { "file is too large to open (limit 10 MiB)", ErrorKind::TooLarge }; }

static Result<std::string> read_text(UniqueFd fd)
{
    // Type and size come from the open descriptor rather than the path, so they describe the file
    // that is then read.
    auto status = system::fstat(fd.get(), "cannot read file");
    if (!status)
        return status.error();
    if (S_ISDIR(status->st_mode))
        return is_a_folder();
    // FIFOs, sockets and devices are refused here as not text; the non-blocking open lets them get
    // this far without hanging.
    if (!S_ISREG(status->st_mode))
        return not_text();
    if (static_cast<std::uintmax_t>(status->st_size) > read_limit)
        return too_large();

    std::string content;
    std::array<char, 65536> buffer;
    while (true) {
        auto got = system::read(fd.get(), buffer.data(), buffer.size(), "cannot read file");
        if (!got)
            return got.error();
        if (*got == 0)
            break;
        content.append(buffer.data(), *got);
        // st_size is only a first check: a file that grows between fstat and the reads is still
        // cut off once it passes read_limit.
        if (content.size() > read_limit) // Grew while we read.
            return too_large();
    }
    // Text means valid UTF-8 without NUL bytes; line endings are kept as read.
    if (!is_valid_utf8(content) || content.find('\0') != std::string::npos)
        return not_text();
    return content;
}

// Non-blocking opens: a FIFO must not hang the handler.
static constexpr int read_flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK;

Result<std::string> read_text_file(std::filesystem::path const& path)
{
    // No following of a link swapped in after resolution.
    auto fd = system::open(path, read_flags, "cannot read file");
    if (!fd) {
        // With O_NOFOLLOW, a link as the last component fails with ELOOP and is reported like a
        // missing file.
        if (fd.error().os_code == ENOENT || fd.error().os_code == ELOOP)
            return Error { "file not found", ErrorKind::NotFound };
        return fd.error();
    }
    return read_text(std::move(*fd));
}

Result<std::string> read_text_file_in_root(std::filesystem::path const& root, std::filesystem::path const& path)
{
    auto anchor = open_anchor(root, "cannot read file");
    if (!anchor)
        return anchor.error();
    return read_text_file_beneath(anchor->get(), path.lexically_relative(root));
}

Result<std::string> read_text_file_beneath(int anchor, std::filesystem::path const& relative)
{
    auto fd = open_beneath(anchor, relative, read_flags, "cannot read file");
    if (!fd) {
        // Only not-found errors get the uniform text; others, such as a refused escape, pass
        // through unchanged.
        if (fd.error().kind == ErrorKind::NotFound)
            return Error { "file not found", ErrorKind::NotFound };
        return fd.error();
    }
    return read_text(std::move(*fd));
}

Result<void> write_file_atomically(std::filesystem::path const& target, std::string_view content)
{
    std::error_code failure;
    // An existing folder at the target is refused before any parent is created, so nothing is made
    // for a request that must fail.
    if (std::filesystem::is_directory(target, failure))
        return is_a_folder();
    std::filesystem::create_directories(target.parent_path(), failure);
    if (failure)
        return os_error("cannot write file", failure);
    auto written = fenk::write_file_atomically(target, content, "cannot write file");
    if (!written && written.error().os_code == EISDIR)
        return is_a_folder();
    return written;
}

Result<void> write_file_in_root(
    std::filesystem::path const& root, std::filesystem::path const& target, std::string_view content)
{
    auto const relative = target.lexically_relative(root);
    // Example: a target equal to root gives ".", and a target with a trailing separator has no
    // filename; both name a folder.
    if (relative.empty() || relative == "." || !relative.has_filename())
        return is_a_folder();
    auto anchor = open_anchor(root, "cannot write file");
    if (!anchor)
        return anchor.error();
    // Missing folders are created one below the other under the anchor, and the file is then
    // written relative to the deepest one's descriptor.
    auto folder = make_folders_beneath(anchor->get(), relative.parent_path(), "cannot write file");
    if (!folder)
        return folder.error();
    auto written = write_file_atomically_at(folder->get(), relative.filename(), content, "cannot write file");
    if (!written && written.error().os_code == EISDIR)
        return is_a_folder();
    return written;
}

bool is_editable(std::string_view name, std::uintmax_t size)
{
    // The limit is inclusive: a file of exactly editable_limit bytes is still editable.
    if (size > editable_limit)
        return false;
    if (name == "README" || name == "LICENSE" || name == "Makefile")
        return true;
    auto const dot = name.rfind('.');
    // A leading dot, as in ".tex", is not taken as an extension, and a name without a dot is
    // refused.
    if (dot == std::string_view::npos || dot == 0)
        return false;
    auto const extension = name.substr(dot + 1);
    static constexpr std::string_view editable[] = { "tex", "bib", "bst", "cls", "sty", "bbx", "cbx", "lbx", "dtx",
        "ins", "ltx", "md", "markdown", "txt", "json", "yaml", "yml", "toml", "csv", "tsv", "xml", "html", "css", "js",
        "ts", "py", "r", "lua", "sh", "cfg", "ini" };
    return std::any_of(std::begin(editable), std::end(editable), [&](std::string_view known) {
        // Lengths must match first, so strncasecmp compares whole extensions: "TEX" matches "tex",
        // and "te" matches nothing.
        return known.size() == extension.size() && ::strncasecmp(known.data(), extension.data(), known.size()) == 0;
    });
}

bool is_inside_git_folder(std::filesystem::path const& path, std::filesystem::path const& root)
{
    auto component = path.begin();
    // Skips as many components as root has without comparing them. Example: root "/home/.git/r"
    // has four, so for "/home/.git/r/main.tex" only "main.tex" is examined.
    for (auto it = root.begin(); it != root.end() && component != path.end(); ++it)
        ++component;
    for (; component != path.end(); ++component) {
        auto const name = component->native();
        // Only a component of exactly four characters can match, so ".gitignore" does not.
        if (name.size() == 4 && ::strncasecmp(name.c_str(), ".git", 4) == 0)
            return true;
    }
    return false;
}

}
