/*
 * Turns folders into open project roots and asks the engine to serve them. Each opening path
 * canonicalizes the folder and then goes through remember_and_authorize, which records the
 * canonical root before calling the authorizer, so a root stays open even when the engine refuses
 * or is down. project_open lets the user pick any folder; project_open_root takes a folder the
 * renderer named and, unless it is already open, requires the user to pick exactly that folder;
 * project_create makes a freshly named folder first. project_seed_files writes starter files
 * beneath an open root through folder descriptors and emits a change event for each file it
 * creates.
 */
#include "project/project_open.h"
#include "base/beneath.h"
#include "base/files.h"
#include "base/os_error.h"
#include "base/system.h"
#include "base/text.h"
#include "engine_fs/engine_request.h"
#include "host/host.h"
#include "project/project_base_dirs.h"
#include "project/project_paths.h"
#include "project/project_roots.h"
#include <fcntl.h>

namespace fenk {

// The returned function holds a reference, so the supervisor must outlive it.
AuthorizeRoot engine_authorizer(Supervisor& supervisor)
{
    return [&supervisor](std::string const& root) { return authorize_project_root(supervisor, root); };
}

// Capturing the shared pointer keeps the supervisor alive as long as the authorizer; with no
// supervisor every call fails with the same error.
AuthorizeRoot engine_authorizer(std::shared_ptr<Supervisor> const& supervisor)
{
    if (!supervisor)
        return [](std::string const&) -> Result<nlohmann::json> { return Error { "engine is not running" }; };
    return [supervisor](std::string const& root) { return authorize_project_root(*supervisor, root); };
}

// Resolves links, "." and "..", so a folder has one spelling wherever roots are compared; a
// missing folder gives an OS error under "cannot open folder".
static Result<std::filesystem::path> canonical_folder(std::filesystem::path const& chosen)
{
    std::error_code error;
    auto canonical = std::filesystem::canonical(chosen, error);
    if (error)
        return os_error("cannot open folder", error);
    return canonical;
}

static Result<nlohmann::json> remember_and_authorize(
    ProjectRoots& roots, AuthorizeRoot const& authorize, std::filesystem::path const& canonical)
{
    // Remembered before authorizing, so a failed or unreachable engine still leaves the root open.
    roots.remember(canonical);
    return authorize(path_text(canonical));
}

Result<nlohmann::json> project_open(ProjectRoots& roots, Host& host, AuthorizeRoot const& authorize)
{
    FileDialogOptions options;
    options.title = "Open manuscript folder";
    auto chosen = host.dialogs().pick_folder(options);
    // A cancelled picker is a null record, not an error, and nothing is remembered.
    if (!chosen)
        return nlohmann::json(nullptr);
    auto canonical = canonical_folder(*chosen);
    if (!canonical)
        return canonical.error();
    return remember_and_authorize(roots, authorize, *canonical);
}

Result<nlohmann::json> project_open_root(
    ProjectRoots& roots, Host& host, AuthorizeRoot const& authorize, std::string const& root)
{
    std::error_code error;
    // An empty root skips canonicalization; a folder that does not exist fails it, and both give
    // the same not-open error without showing a dialog.
    auto const canonical_root = root.empty() ? std::filesystem::path() : std::filesystem::canonical(root, error);
    if (root.empty() || error)
        return Error { "project root is not open" };
    // Looked up in canonical form, so "paper/" or a link to paper counts as open once paper is.
    if (!roots.contains(canonical_root)) {
        // The user grants access to a folder the renderer names by choosing that very folder.
        FileDialogOptions options;
        options.title = "Open manuscript folder";
        options.starting_folder = canonical_root;
        auto chosen = host.dialogs().pick_folder(options);
        if (!chosen)
            return nlohmann::json(nullptr);
        auto canonical = canonical_folder(*chosen);
        if (!canonical)
            return canonical.error();
        // The chosen folder must match exactly after canonicalization: "paper/sub/.." opens
        // "paper", while "paper/sub" or paper's parent is refused.
        if (canonical->native() != canonical_root.native())
            return Error { "selected folder does not match the manuscript root" };
    }
    // The canonical root, not the renderer's spelling, is remembered and sent to the engine.
    return remember_and_authorize(roots, authorize, canonical_root);
}

Result<nlohmann::json> project_create(ProjectRoots& roots, Host& host, AuthorizeRoot const& authorize,
    std::optional<std::string> const& name, std::optional<std::string> const& base_dir)
{
    std::filesystem::path base;
    // A base of only white space counts as absent and falls back to the default manuscripts
    // folder.
    if (base_dir && !trim_white_space(*base_dir).empty()) {
        base = *base_dir;
    } else {
        auto fallback = default_manuscripts_dir(host.paths());
        if (!fallback)
            return fallback.error();
        base = *fallback;
    }
    std::error_code error;
    // Succeeds when the base already exists; fails when a component of it is a file.
    std::filesystem::create_directories(base, error);
    if (error)
        return os_error("cannot create manuscripts folder", error);

    auto folder_name = sanitize_entry_name(name.value_or(""));
    if (folder_name.empty())
        folder_name = "Untitled manuscript";
    // unique_child_name appends " 2", " 3" and so on while the name is taken.
    auto const folder = base / unique_child_name(base, folder_name);
    std::filesystem::create_directories(folder, error);
    if (error)
        return os_error("cannot create manuscript folder", error);
    auto canonical = canonical_folder(folder);
    if (!canonical)
        return canonical.error();

    auto project = remember_and_authorize(roots, authorize, *canonical);
    if (!project)
        return project.error();
    // Only an object record gains "isNew"; any other reply, such as an array, is returned
    // unchanged.
    if (project->is_object())
        (*project)["isNew"] = true;
    return project;
}

enum class Seeded { Created, AlreadyThere };

// Moved into place without replacing: a failed write never leaves a truncated starter file that later seeding
// would keep, and a file the user made meanwhile stays.
static Result<Seeded> seed_one(int folder, std::string const& name, std::string const& content)
{
    // Any entry of that name, a link included since links are not followed, is left alone and no
    // write happens.
    if (system::fstatat(folder, name, AT_SYMLINK_NOFOLLOW, "cannot write file"))
        return Seeded::AlreadyThere;
    auto written = write_file_atomically_at(folder, name, content, "cannot write file", Existing::Keep);
    // A Conflict means the name appeared between the check and the move into place; that too
    // counts as already there.
    if (!written && written.error().kind == ErrorKind::Conflict)
        return Seeded::AlreadyThere;
    if (!written)
        return written.error();
    return Seeded::Created;
}

Result<std::vector<std::string>> project_seed_files(
    ProjectRoots const& roots, Host& host, std::string const& root, std::vector<SeedFile> const& files)
{
    // Fails with "project root is not open" for a root that was never remembered.
    auto open_root = require_open_root(roots, root);
    if (!open_root)
        return open_root.error();
    // Each folder is opened below the root's descriptor: one swapped for a link after the check leads nowhere.
    auto anchor = open_anchor(*open_root, "cannot open project folder");
    if (!anchor)
        return anchor.error();
    std::vector<std::string> created;
    for (auto const& file : files) {
        // Refuses paths that leave the root; MustExist::No because the file is about to be made.
        auto target = resolve_in_root(*open_root, file.rel_path, MustExist::No);
        if (!target)
            return target.error();
        // Taken relative to the root so its folders are made beneath the anchor descriptor;
        // "./sections/intro.tex" gives folder "sections" and name "intro.tex".
        auto const relative = target->lexically_relative(*open_root);
        auto folder = make_folders_beneath(anchor->get(), relative.parent_path(), "cannot create folder");
        if (!folder)
            return folder.error();
        auto seeded = seed_one(folder->get(), relative.filename(), file.content);
        if (!seeded)
            return seeded.error();
        // A skipped file gets no event and is not reported, so a path listed twice is reported
        // only once.
        if (*seeded == Seeded::AlreadyThere)
            continue;
        // Emitted as each file is created: an error on a later file returns at once, leaving the
        // earlier files and their events in place while dropping the list.
        emit_project_changed(host, root, "project-file-create", { file.rel_path });
        created.push_back(file.rel_path);
    }
    return created;
}

}
