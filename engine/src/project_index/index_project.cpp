#include "project_index/index_project.h"
#include "base/beneath.h"
#include "fs/files.h"
#include "fs/tree.h"
#include <chrono>

namespace fenk::engine {

// Progress is written to the job every this many files: each report is a write to the database.
static constexpr std::size_t files_per_report = 25;

Result<std::string> index_project(ProjectIndexStore& store, std::filesystem::path const& canonical_root, bool force,
    std::function<void(std::string const&)> const& progress, std::function<bool()> const& stopped)
{
    auto const root = canonical_root.string();
    // Past the tree's cap, indexing goes on to its own bound, and says when it stopped there.
    auto const tree = walk_tree(canonical_root, project_walk_limit);
    auto const files = editable_files(tree.nodes);
    auto known = store.files(root);
    if (!known)
        return known.error();
    auto const anchor = open_anchor(canonical_root, "cannot index the project");
    if (!anchor)
        return anchor.error();

    std::set<std::string> present;
    std::size_t indexed = 0;
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (stopped())
            return Error { indexing_stopped };
        if (index % files_per_report == 0)
            progress("Indexing file " + std::to_string(index + 1) + " of " + std::to_string(files.size()));
        auto const& file = *files[index];
        std::error_code failure;
        auto const size = std::filesystem::file_size(file.location, failure);
        auto const modified
            = failure ? std::filesystem::file_time_type() : std::filesystem::last_write_time(file.location, failure);
        if (failure)
            continue; // Gone since the tree was read: forgotten below.
        IndexedFileState const state { static_cast<std::int64_t>(size),
            std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count() };
        auto const before = known->find(file.path);
        if (!force && before != known->end() && before->second == state) {
            present.insert(file.path);
            continue;
        }
        auto text = read_text_file_beneath(
            anchor->get(), std::filesystem::path(file.location).lexically_relative(canonical_root));
        if (!text || text->size() > editable_limit)
            continue; // Not UTF-8 text, or grown past what the workspace opens: not indexed, as the tree promised.
        if (auto stored = store.store(root, file.path, state, *text); !stored)
            return stored.error();
        present.insert(file.path);
        ++indexed;
    }
    // A walk that stopped did not see every file: of those it did not reach, only the ones gone are forgotten.
    if (tree.stopped)
        for (auto const& [path, state] : *known) {
            std::error_code failure;
            if (!present.contains(path) && std::filesystem::exists(canonical_root / path, failure))
                present.insert(path);
        }
    if (auto kept = store.keep_only(root, present); !kept)
        return kept.error();
    auto const where_stopped
        = tree.stopped ? " (stopped at " + std::to_string(project_walk_limit) + " files and folders)" : std::string();
    if (indexed == 0)
        return "Up to date" + where_stopped;
    return "Indexed " + std::to_string(indexed) + (indexed == 1 ? " file" : " files") + where_stopped;
}

}
