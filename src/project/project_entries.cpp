#include "project/project_entries.h"
#include "base/beneath.h"
#include "base/confine.h"
#include "base/os_error.h"
#include "base/system.h"
#include "host/host.h"
#include "project/project_paths.h"
#include "project/project_roots.h"
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace fenk {

static std::string quoted(std::string const& name) { return "\"" + name + "\""; }

// The folder that holds `target`, opened below the root's descriptor with its missing folders made, so a folder
// swapped for a link after the checks cannot lead outside.
static Result<UniqueFd> open_parent_folder(std::filesystem::path const& root, std::filesystem::path const& target)
{
    auto anchor = open_anchor(root, "cannot open project folder");
    if (!anchor)
        return anchor.error();
    return make_folders_beneath(anchor->get(), target.lexically_relative(root).parent_path(), "cannot create folder");
}

static bool names_an_entry(int folder, std::filesystem::path const& name)
{
    return system::fstatat(folder, name, AT_SYMLINK_NOFOLLOW, "stat").has_value();
}

struct NewEntry {
    std::string name; // Cleaned.
    std::filesystem::path root;
    std::filesystem::path target; // `parent` joined with the cleaned name, kept inside the root.
};

// `invalid_name` is the text for a name that cleans to nothing.
static Result<NewEntry> new_entry(ProjectRoots const& roots, std::string const& root, std::string const& parent,
    std::string const& name, char const* invalid_name)
{
    auto clean = sanitize_entry_name(name);
    if (clean.empty())
        return Error { invalid_name };
    auto open_root = require_open_root(roots, root);
    if (!open_root)
        return open_root.error();
    auto const joined = std::filesystem::path(parent) / clean;
    auto target = resolve_in_root(*open_root, joined.native(), MustExist::No);
    if (!target)
        return target.error();
    return NewEntry { std::move(clean), std::move(*open_root), std::move(*target) };
}

Result<std::string> project_create_file(
    ProjectRoots const& roots, Host& host, std::string const& root, std::string const& parent, std::string const& name)
{
    auto const entry = new_entry(roots, root, parent, name, "Enter a valid file name");
    if (!entry)
        return entry.error();
    auto folder = open_parent_folder(entry->root, entry->target);
    if (!folder)
        return folder.error();
    // Exclusive: an entry of that name, a dangling link included, is never truncated or followed.
    auto created = system::openat(
        folder->get(), entry->target.filename(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "cannot create file", 0666);
    if (!created && created.error().os_code == EEXIST)
        return Error { "A file named " + quoted(entry->name) + " already exists", ErrorKind::Conflict };
    if (!created)
        return created.error();
    auto relative = relative_to_root(entry->root, entry->target);
    emit_project_changed(host, root, "project-file-create", { relative });
    return relative;
}

Result<std::string> project_create_folder(
    ProjectRoots const& roots, Host& host, std::string const& root, std::string const& parent, std::string const& name)
{
    auto const entry = new_entry(roots, root, parent, name, "Enter a valid folder name");
    if (!entry)
        return entry.error();
    auto const exists = Error { "A folder named " + quoted(entry->name) + " already exists", ErrorKind::Conflict };
    auto folder = open_parent_folder(entry->root, entry->target);
    if (!folder)
        return folder.error();
    if (::mkdirat(folder->get(), entry->target.filename().c_str(), 0777) != 0) {
        int const code = errno;
        return code == EEXIST ? exists : os_error("cannot create folder", code);
    }
    auto relative = relative_to_root(entry->root, entry->target);
    emit_project_changed(host, root, "project-folder-create", { relative });
    return relative;
}

// `rel_path` without its last component; trailing separators name no component.
static std::filesystem::path folder_part(std::string const& rel_path)
{
    auto text = rel_path;
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return std::filesystem::path(text).parent_path();
}

Result<std::string> project_rename(ProjectRoots const& roots, Host& host, std::string const& root,
    std::string const& rel_path, std::string const& new_name)
{
    auto const clean = sanitize_entry_name(new_name);
    if (clean.empty())
        return Error { "Enter a valid name" };
    auto open_root = require_open_root(roots, root);
    if (!open_root)
        return open_root.error();
    auto source = resolve_in_root(*open_root, rel_path, MustExist::Yes);
    if (!source)
        return source.error();
    // "", "." or "a/.." name the project itself, whose own name the rename below would look for inside it.
    if (relative_to_root(*open_root, *source).empty())
        return Error { "cannot rename the project folder itself", ErrorKind::InvalidInput };
    auto target = resolve_in_root(*open_root, (folder_part(rel_path) / clean).native(), MustExist::No);
    if (!target)
        return target.error();
    if (path_key(*source) == path_key(*target))
        return relative_to_root(*open_root, *target);

    auto const exists = Error { "A file or folder named " + quoted(clean) + " already exists", ErrorKind::Conflict };
    auto anchor = open_anchor(*open_root, "cannot open project folder");
    if (!anchor)
        return anchor.error();
    auto from = open_beneath(
        anchor->get(), source->lexically_relative(*open_root).parent_path(), O_RDONLY | O_DIRECTORY, "cannot rename");
    if (!from)
        return from.error();
    auto to = open_beneath(
        anchor->get(), target->lexically_relative(*open_root).parent_path(), O_RDONLY | O_DIRECTORY, "cannot rename");
    if (!to)
        return to.error();
    if (names_an_entry(to->get(), target->filename()))
        return exists;
    // No-replace: an entry that appears at the target after the check above must survive.
    if (::renameat2(from->get(), source->filename().c_str(), to->get(), target->filename().c_str(), RENAME_NOREPLACE)
        != 0) {
        int const code = errno;
        return code == EEXIST ? exists : os_error("cannot rename", code);
    }
    auto relative = relative_to_root(*open_root, *target);
    emit_project_changed(host, root, "project-rename", { rel_path, relative });
    return relative;
}

Result<void> project_reveal_path(
    ProjectRoots const& roots, Host& host, std::string const& root, std::string const& rel_path)
{
    auto open_root = require_open_root(roots, root);
    if (!open_root)
        return open_root.error();
    auto target = resolve_in_root(*open_root, rel_path.empty() ? "." : rel_path, MustExist::Yes);
    if (!target)
        return target.error();
    return host.opener().reveal_item(*target);
}

Result<void> project_reveal(ProjectRoots const& roots, Host& host, std::string const& path)
{
    if (path.empty())
        return {};
    std::error_code error;
    auto const canonical = std::filesystem::canonical(path, error);
    if (error)
        return {};
    bool in_open_root = false;
    for (auto const& root : roots.roots())
        in_open_root = in_open_root || lies_inside(canonical, root);
    if (!in_open_root)
        return {};
    return host.opener().reveal_item(canonical);
}

}
