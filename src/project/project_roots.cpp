#include "project/project_roots.h"
#include "host/host.h"
#include "lib/log.h"
#include "base/os_error.h"
#include "base/write_all.h"
#include "base/text.h"
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace fenk {

static constexpr char const* roots_file_name = "project-roots.json";

std::string path_key(std::filesystem::path const& path)
{
    std::string key;
    for (auto const& component : path) {
        auto const& text = component.native();
        if (text.empty() || text == ".")
            continue;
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
    auto roots = std::make_shared<ProjectRoots>(data_dir.empty() ? std::filesystem::path(roots_file_name)
                                                                 : data_dir / roots_file_name);
    std::ifstream stream(roots->m_file, std::ios::binary);
    if (!stream)
        return roots;
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    std::string const text = buffer.str();
    if (!is_valid_utf8(text))
        return roots;
    auto const value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_array())
        return roots;
    // Entries whose folder is gone are dropped here but stay in the file until the next remember.
    for (auto const& element : value) {
        if (!element.is_string())
            continue;
        auto const& stored = element.get_ref<std::string const&>();
        if (trim_white_space(stored).empty())
            continue;
        if (auto canonical = canonical_or_none(std::filesystem::path(stored)))
            roots->m_roots.emplace(path_key(*canonical), *canonical);
    }
    return roots;
}

static Result<void> write_whole_file(std::filesystem::path const& target, std::string const& content)
{
    auto temporary = target;
    temporary += ".tmp-" + std::to_string(::getpid());
    int const fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return os_error("cannot write " + path_text(temporary), errno);
    if (auto written = write_all(fd, content, "cannot write " + path_text(temporary)); !written) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return written.error();
    }
    // On disk before the rename, so a crash leaves the old file or the new one, never an empty one.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int const code = errno;
        ::unlink(temporary.c_str());
        return os_error("cannot write " + path_text(temporary), code);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int const code = errno;
        ::unlink(temporary.c_str());
        return os_error("cannot replace " + path_text(target), code);
    }
    return {};
}

void ProjectRoots::remember(std::filesystem::path const& canonical_root)
{
    {
        std::lock_guard lock(m_mutex);
        m_roots.emplace(path_key(canonical_root), canonical_root);
    }
    std::lock_guard write_lock(m_write_mutex);
    auto texts = nlohmann::json::array();
    {
        std::lock_guard lock(m_mutex);
        for (auto const& [key, path] : m_roots)
            texts.push_back(path_text(path));
    }
    if (m_file.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(m_file.parent_path(), ignored);
    }
    if (auto written = write_whole_file(m_file, texts.dump()); !written)
        log_warn("fenk_desktop_lib::project", "cannot save the open project roots: " + written.error().text);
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
    if (!root.empty() && roots.contains(given))
        return given;
    // The system's reason stays out: a missing folder and a never opened one read the same.
    auto canonical = canonical_or_none(given);
    if (!canonical || !roots.contains(*canonical))
        return Error { "project root is not open" };
    return *canonical;
}

void to_json(nlohmann::json& json, ProjectChangedEvent const& event)
{
    json = nlohmann::json { { "root", event.root }, { "reason", event.reason }, { "paths", event.paths } };
}

void emit_project_changed(Host& host, std::string const& root, std::string const& reason, std::vector<std::string> const& paths)
{
    host.emit("project:changed", nlohmann::json(ProjectChangedEvent { root, reason, paths }));
}

}
