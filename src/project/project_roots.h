#pragma once
// The project folders the user has opened. The shell serves a folder's files only once it is in this set, which
// grows as folders are opened, is emptied only when the user erases the local data, and is kept across runs in
// "project-roots.json" in the application data folder.
#include "base/result.h"
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace fenk {

class Host;

// Payload of the host event "project:changed".
struct ProjectChangedEvent {
    std::string root; // as the renderer passed it, so it can compare with the root it holds
    std::string reason;
    std::vector<std::string> paths; // relative to the root
};

class ProjectRoots {
public:
    // Never fails: a missing or damaged file gives an empty set. An empty `data_dir` means the application data
    // folder is unknown, and the file is "project-roots.json" in the current folder.
    static std::shared_ptr<ProjectRoots> load(std::filesystem::path const& data_dir);

    explicit ProjectRoots(std::filesystem::path file);

    // Adds a canonical path and rewrites the file; a failed write is logged, the root stays open for this run.
    void remember(std::filesystem::path const& canonical_root);
    // Closes every root and removes the file: the user erased the local data, which the opened folders are part of.
    Result<void> forget_all();
    bool contains(std::filesystem::path const& path) const;
    std::vector<std::filesystem::path> roots() const;
    std::filesystem::path const& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::map<std::string, std::filesystem::path> m_roots; // by path_key
    std::mutex m_write_mutex; // So that the last write always holds every root.
};

// Paths equal component by component (repeated or trailing separators and "." steps aside) share one key.
std::string path_key(std::filesystem::path const& path);

// The check every root-taking command makes first: the root as given when it is open, else its canonical path when
// that is open, else "project root is not open".
Result<std::filesystem::path> require_open_root(ProjectRoots const&, std::string const& root);

// Tells every web view that files of a project changed. Emitting cannot fail the command that changed them.
void emit_project_changed(
    Host&, std::string const& root, std::string const& reason, std::vector<std::string> const& paths);

void to_json(nlohmann::json&, ProjectChangedEvent const&);

}
