#include "project/project_entries.h"
#include "base/confine.h"
#include "base/os_error.h"
#include "base/system.h"
#include "host/host.h"
#include "project/project_paths.h"
#include "project/project_roots.h"
#include <cerrno>
#include <fcntl.h>

namespace fenk {

static bool names_an_entry(std::filesystem::path const& path) { return system::stat(path, "stat").has_value(); }

static std::string quoted(std::string const& name) { return "\"" + name + "\""; }

static Result<void> create_parent_folders(std::filesystem::path const& target)
{
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        return os_error("cannot create folder", error);
    return {};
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
    if (auto made = create_parent_folders(entry->target); !made)
        return made.error();
    // Exclusive: an entry of that name, a dangling link included, is never truncated or followed.
    auto created = system::open(entry->target, O_WRONLY | O_CREAT | O_EXCL, "cannot create file", 0666);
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
    if (names_an_entry(entry->target))
        return exists;
    if (auto made = create_parent_folders(entry->target); !made)
        return made.error();
    if (auto made = system::mkdir(entry->target, 0777, "cannot create folder"); !made)
        return made.error().os_code == EEXIST ? exists : made.error();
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
    auto target = resolve_in_root(*open_root, (folder_part(rel_path) / clean).native(), MustExist::No);
    if (!target)
        return target.error();
    if (path_key(*source) == path_key(*target))
        return relative_to_root(*open_root, *target);

    auto const exists = Error { "A file or folder named " + quoted(clean) + " already exists", ErrorKind::Conflict };
    if (names_an_entry(*target))
        return exists;
    // No-replace: an entry that appears at the target after the check above must survive.
    if (auto renamed = system::rename_no_replace(*source, *target, "cannot rename"); !renamed)
        return renamed.error().os_code == EEXIST ? exists : renamed.error();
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
