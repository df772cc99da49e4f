/*
 * Registers the file-system routes and their handlers. Each route parses a JSON object body first.
 * Each handler then decodes its members, turns the named root into a granted canonical folder
 * through open_project_root, and confines any relative path with resolve_in_root. Only then does
 * it read or write through the in-root helpers of files.h. The two authorise handlers are the only
 * ones that add grants.
 */
#include "base/confine.h"
#include "base/sha256.h"
#include "fs/files.h"
#include "fs/routes.h"
#include "fs/search.h"
#include "fs/temporary_files.h"
#include "fs/tree.h"
#include "http/body.h"

namespace fenk::engine {

struct FileRequest {
    std::filesystem::path root; // Canonical.
    std::string relative;
};

static Result<FileRequest> decode_file_request(AuthorisedRoots& roots, nlohmann::json const& body)
{
    // Both members are decoded before the grant lookup, so a missing "rel_path" is reported even
    // for a root never granted.
    auto root_text = path_member(body, "root");
    if (!root_text)
        return root_text.error();
    auto relative = path_member(body, "rel_path");
    if (!relative)
        return relative.error();
    auto root = open_project_root(roots, *root_text);
    if (!root)
        return root.error();
    return FileRequest { std::move(*root), std::move(*relative) };
}

// The body's "root", which must be an absolute path.
static Result<std::string> absolute_root(nlohmann::json const& body)
{
    auto root_text = path_member(body, "root");
    if (!root_text)
        return root_text.error();
    if (!std::filesystem::path(*root_text).is_absolute())
        return Error { "root must be an absolute path", ErrorKind::InvalidInput };
    return std::move(*root_text);
}

static Reply authorize(AuthorisedRoots& roots, nlohmann::json const& body)
{
    auto root_text = absolute_root(body);
    if (!root_text)
        return Reply::failure(root_text.error());
    std::filesystem::path const given(*root_text);
    std::error_code problem;
    // A root that cannot be canonicalised is reported as not found; the grant stores the canonical
    // form.
    auto const canonical = std::filesystem::canonical(given, problem);
    if (problem)
        return Reply::failure(Error { "project folder not found", ErrorKind::NotFound });
    if (!std::filesystem::is_directory(canonical, problem))
        return Reply::failure(Error { "project root is not a folder", ErrorKind::InvalidInput });
    if (auto granted = roots.grant(canonical, RootKind::Project); !granted)
        return Reply::failure(granted.error());
    // Temporary files written before loaded_at were left by an earlier engine run; they are swept
    // here, bounded by authorisation_sweep_limit.
    remove_left_temporary_files(canonical, roots.loaded_at(), authorisation_sweep_limit);
    // "root" echoes the text as sent, while "name" and the tree come from the canonical folder.
    return Reply::json({ { "root", *root_text }, { "name", canonical.filename().string() },
        { "tree", tree_json(read_tree(canonical)) } });
}

static Reply authorize_store(AuthorisedRoots& roots, nlohmann::json const& body)
{
    auto root_text = absolute_root(body);
    if (!root_text)
        return Reply::failure(root_text.error());
    std::filesystem::path const given(*root_text);
    std::error_code problem;
    // A store folder need not exist, so a failed canonicalisation falls back to the lexical form,
    // and no folder check is made.
    auto stored = std::filesystem::canonical(given, problem);
    if (problem)
        stored = normalise_lexically(given); // The store folder may not exist yet.
    if (auto granted = roots.grant(stored, RootKind::PdfStore); !granted)
        return Reply::failure(granted.error());
    return Reply::json({ { "ok", true } });
}

static Reply tree(AuthorisedRoots& roots, nlohmann::json const& body)
{
    auto root_text = path_member(body, "root");
    if (!root_text)
        return Reply::failure(root_text.error());
    auto root = open_project_root(roots, *root_text);
    if (!root)
        return Reply::failure(root.error());
    return Reply::json({ { "nodes", tree_json(read_tree(*root)) } });
}

static Reply read(AuthorisedRoots& roots, nlohmann::json const& body)
{
    auto file = decode_file_request(roots, body);
    if (!file)
        return Reply::failure(file.error());
    // The file must exist at resolution; the read then opens it again beneath the root, so a link
    // swapped in between leads nowhere.
    auto path = resolve_in_root(file->root, file->relative, MustExist::Yes);
    if (!path)
        return Reply::failure(path.error());
    auto content = read_text_file_in_root(file->root, *path);
    if (!content)
        return Reply::failure(content.error());
    return Reply::json({ { "content", std::move(*content) } });
}

// A save names the text it was loaded from: another program's change since then must be shown, never written over.
static Result<void> require_unchanged(FileRequest const& file, std::filesystem::path const& path,
    std::string const& expected_sha256)
{
    auto const disk = read_text_file_in_root(file.root, path);
    // A missing file is its own conflict; any other failed read, such as a file that is no longer
    // text, counts as changed.
    if (!disk && disk.error().kind == ErrorKind::NotFound)
        return Error { "file was moved or deleted on disk", ErrorKind::Conflict };
    if (!disk || sha256_of_text(*disk) != expected_sha256)
        return Error { "file changed on disk", ErrorKind::Conflict };
    return {};
}

static Reply write(AuthorisedRoots& roots, nlohmann::json const& body)
{
    auto file = decode_file_request(roots, body);
    if (!file)
        return Reply::failure(file.error());
    auto content = text_member(body, "content", file_text_member);
    if (!content)
        return Reply::failure(content.error());
    auto expected = optional_text_member(body, "expected_sha256");
    if (!expected)
        return Reply::failure(expected.error());
    // Content limits are checked before any disk access; 64 MiB is 64 << 20 = 67108864 bytes.
    if (content->size() > write_limit)
        return Reply::failure(Error { "content is too large to write (limit 64 MiB)", ErrorKind::TooLarge });
    // A file with a NUL would be saved and then refused by every read.
    if (content->find('\0') != std::string::npos)
        return Reply::failure(Error { "file is not a text file", ErrorKind::Unprocessable });
    // A missing target is allowed, because the write creates it together with any missing folders
    // beneath the root.
    auto path = resolve_in_root(file->root, file->relative, MustExist::No);
    if (!path)
        return Reply::failure(path.error());
    // A path resolving to the root itself names a folder and is refused before any disk write.
    if (*path == file->root)
        return Reply::failure(Error { "path is a folder", ErrorKind::InvalidInput });
    if (is_inside_git_folder(*path, file->root))
        return Reply::failure(Error { "writing inside .git is not allowed", ErrorKind::Denied });
    // Without "expected_sha256" there is no conflict check, and the file is replaced or created.
    if (*expected)
        if (auto unchanged = require_unchanged(*file, *path, **expected); !unchanged)
            return Reply::failure(unchanged.error());
    if (auto written = write_file_in_root(file->root, *path, *content); !written)
        return Reply::failure(written.error());
    return Reply::json({ { "ok", true } });
}

static Reply search(AuthorisedRoots& roots, nlohmann::json const& body)
{
    auto root_text = path_member(body, "root");
    if (!root_text)
        return Reply::failure(root_text.error());
    SearchQuery query;
    auto text = text_member(body, "query");
    if (!text)
        return Reply::failure(text.error());
    query.text = std::move(*text);
    // Each flag member is decoded in turn, and the first failing one ends the request.
    for (auto [name, flag] : { std::pair { "case_sensitive", &query.case_sensitive },
             std::pair { "whole_word", &query.whole_word }, std::pair { "use_regex", &query.use_regex } }) {
        auto value = bool_member(body, name);
        if (!value)
            return Reply::failure(value.error());
        *flag = *value;
    }
    // The root is checked only after the query is decoded, so a malformed query fails first even
    // for an ungranted root.
    auto root = open_project_root(roots, *root_text);
    if (!root)
        return Reply::failure(root.error());
    // Past the tree's cap, the search goes on to its own bound, and says when it stopped there.
    auto const tree = walk_tree(*root, project_walk_limit, false);
    auto found = search_project(*root, tree.nodes, query);
    // A search that returned an error is left unmarked, so "truncated" only accompanies results.
    if (tree.stopped && !found.contains("error"))
        found["truncated"] = true;
    return Reply::json(found);
}

void register_fs_routes(Router& router, AuthorisedRoots& roots)
{
    // Every route takes a JSON object: parsed here, before any member is read.
    auto route = [&](std::string_view path, Reply (*handler)(AuthorisedRoots&, nlohmann::json const&)) {
        // The handler runs on each later request, so the AuthorisedRoots passed in must outlive
        // the router.
        router.add("POST", path, [&roots, handler](Request const& request, RouteParams const&) {
            auto body = parse_object(request);
            if (!body)
                return Reply::failure(body.error());
            return handler(roots, *body);
        });
    };
    route("/v1/fs/authorize", authorize);
    route("/v1/fs/authorize-store", authorize_store);
    route("/v1/fs/tree", tree);
    route("/v1/fs/read", read);
    route("/v1/fs/write", write);
    // Both paths share the write handler and all of its checks, including the conflict check.
    route("/v1/fs/materialize", write); // Same file write; the shell sends a different event after it.
    route("/v1/fs/search", search);
}

}
