/*
 * Keeps the opened project folders in a map keyed by path_key, loads it from a JSON array of path
 * strings and rewrites the whole array on each remember. load canonicalizes every stored entry, so
 * spellings of one folder collapse into one key. require_open_root checks a command's root first
 * as given and then canonicalized. m_mutex guards the map for short reads and inserts, while
 * m_write_mutex serialises file writes so that the snapshot written last includes every earlier
 * insert.
 */
#include "project/project_roots.h"
#include "base/files.h"
#include "base/os_error.h"
#include "base/text.h"
#include "host/host.h"
#include "lib/log.h"
#include <nlohmann/json.hpp>

namespace fenk {

static constexpr char const* roots_file_name = "project-roots.json";

// Built from components: "/a//b/" iterates as "/", "a", "b" and a trailing empty component, which
// is skipped, giving "/a/b"; "a/./b" gives "a/b". ".." is kept as text, so "a/b/.." and "a" get
// different keys.
std::string path_key(std::filesystem::path const& path)
{
    std::string key;
    for (auto const& component : path) {
        auto const& text = component.native();
        if (text.empty() || text == ".")
            continue;
        // The root directory starts the key as "/", and the separator check below then adds no
        // second slash before the first name.
        if (text == "/") {
            key = "/";
            continue;
        }
        if (!key.empty() && key.back() != '/')
            key += '/';
        key += text;
    }
    return key;
}

static std::optional<std::filesystem::path> canonical_or_none(std::filesystem::path const& path)
{
    if (path.empty())
        return std::nullopt;
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    // Any failure of canonical gives nullopt, so callers cannot tell a missing folder from any
    // other error.
    if (error)
        return std::nullopt;
    return canonical;
}

ProjectRoots::ProjectRoots(std::filesystem::path file)
    : m_file(std::move(file))
{
}

std::shared_ptr<ProjectRoots> ProjectRoots::load(std::filesystem::path const& data_dir)
{
    // An empty data_dir leaves a relative file name, resolved against the current folder.
    auto roots = std::make_shared<ProjectRoots>(
        data_dir.empty() ? std::filesystem::path(roots_file_name) : data_dir / roots_file_name);
    auto const text = read_file(roots->m_file, "cannot read " + path_text(roots->m_file));
    // An unreadable file, invalid UTF-8 or, below, JSON that is not an array all give an empty
    // set; the file itself is never touched here.
    if (!text || !is_valid_utf8(*text))
        return roots;
    // With exceptions off, text that is not JSON parses to a discarded value, which the array
    // check below rejects.
    auto const value = nlohmann::json::parse(*text, nullptr, false);
    if (!value.is_array())
        return roots;
    // Entries whose folder is gone are dropped here but stay in the file until the next remember.
    for (auto const& element : value) {
        if (!element.is_string())
            continue;
        auto const& stored = element.get_ref<std::string const&>();
        if (trim_white_space(stored).empty())
            continue;
        // Keyed by the canonical path, so several stored spellings of one folder end up as one
        // entry; emplace keeps the first.
        if (auto canonical = canonical_or_none(std::filesystem::path(stored)))
            roots->m_roots.emplace(path_key(*canonical), *canonical);
    }
    return roots;
}

void ProjectRoots::remember(std::filesystem::path const& canonical_root)
{
    {
        std::lock_guard lock(m_mutex);
        // Inserted before the write, so contains answers true even when the write below fails. An
        // already open root leaves the map unchanged, but the file is still rewritten.
        m_roots.emplace(path_key(canonical_root), canonical_root);
    }
    // Held across the snapshot and the write: two remembers running at once could otherwise finish
    // writing in the opposite order and leave the older snapshot on disk.
    std::lock_guard write_lock(m_write_mutex);
    auto texts = nlohmann::json::array();
    {
        std::lock_guard lock(m_mutex);
        // The map is ordered by key, so the file lists roots in key order, not in the order they
        // were remembered.
        for (auto const& [key, path] : m_roots)
            texts.push_back(path_text(path));
    }
    if (m_file.has_parent_path()) {
        std::error_code ignored;
        // A failure here is ignored; the write below fails and logs it.
        std::filesystem::create_directories(m_file.parent_path(), ignored);
    }
    if (auto written = write_file_atomically(m_file, texts.dump(), "cannot write " + path_text(m_file)); !written)
        log_warn("fenk_desktop_lib::project", "cannot save the open project roots: " + written.error().text);
}

Result<void> ProjectRoots::forget_all()
{
    std::lock_guard write_lock(m_write_mutex);
    {
        std::lock_guard lock(m_mutex);
        m_roots.clear();
    }
    std::error_code error;
    // Removing a file that is already gone sets no error, so a second forget_all still succeeds.
    std::filesystem::remove(m_file, error);
    if (error)
        return os_error("cannot remove " + path_text(m_file), error);
    return {};
}

bool ProjectRoots::contains(std::filesystem::path const& path) const
{
    auto const key = path_key(path);
    std::lock_guard lock(m_mutex);
    return m_roots.contains(key);
}

std::vector<std::filesystem::path> ProjectRoots::roots() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::filesystem::path> paths;
    paths.reserve(m_roots.size());
    for (auto const& [key, path] : m_roots)
        paths.push_back(path);
    return paths;
}

Result<std::filesystem::path> require_open_root(ProjectRoots const& roots, std::string const& root)
{
    std::filesystem::path const given(root);
    // The given spelling is returned unchanged when its key is open, so a root such as "/p/" keeps
    // its trailing slash for the caller and the event.
    if (!root.empty() && roots.contains(given))
        return given;
    // The system's reason stays out: a missing folder and a never opened one read the same.
    auto canonical = canonical_or_none(given);
    // Links and ".." steps resolve here, and the canonical path is returned instead of the given
    // one.
    if (!canonical || !roots.contains(*canonical))
        return Error { "project root is not open" };
    return *canonical;
}

void to_json(nlohmann::json& json, ProjectChangedEvent const& event)
{
    // The field names "root", "reason" and "paths" are what every web view receives.
    json = nlohmann::json { { "root", event.root }, { "reason", event.reason }, { "paths", event.paths } };
}

void emit_project_changed(
    Host& host, std::string const& root, std::string const& reason, std::vector<std::string> const& paths)
{
    host.emit("project:changed", nlohmann::json(ProjectChangedEvent { root, reason, paths }));
}

}
