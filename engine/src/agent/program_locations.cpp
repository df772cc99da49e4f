#include "agent/agent_program.h"
#include "base/child_process.h"
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

extern char** environ;

namespace fenk::engine {

static bool executable(std::filesystem::path const& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Node version managers keep one folder per version: the last by name that holds the program.
static std::optional<std::filesystem::path> newest_version_holding(
    std::filesystem::path const& versions, std::string_view name)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(versions, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        auto const candidate = it->path() / "bin" / name;
        if (executable(candidate))
            found.push_back(candidate);
    }
    if (found.empty())
        return std::nullopt;
    return *std::max_element(found.begin(), found.end());
}

std::optional<std::filesystem::path> find_agent_program(
    std::string_view name, std::string_view path_value, std::filesystem::path const& home)
{
    if (auto const on_path = find_program(name, path_value))
        return on_path;
    std::vector<std::filesystem::path> folders;
    if (!home.empty()) {
        for (auto const* below : { ".local/bin", ".npm-global/bin", ".npm/bin", "node_modules/.bin", ".yarn/bin",
                 ".bun/bin", ".volta/bin", ".claude/local", "bin" })
            folders.push_back(home / below);
    }
    for (auto const* system : { "/usr/local/bin", "/opt/homebrew/bin", "/home/linuxbrew/.linuxbrew/bin", "/snap/bin" })
        folders.emplace_back(system);
    for (auto const& folder : folders)
        if (executable(folder / name))
            return folder / name;
    if (!home.empty())
        return newest_version_holding(home / ".nvm" / "versions" / "node", name);
    return std::nullopt;
}

std::vector<std::string> program_environment(
    std::filesystem::path const& program, std::vector<std::pair<std::string, std::string>> const& overrides)
{
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    // The engine's own tokens stay with the engine: the program reaches it only through its tools' secret.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view const text(*entry);
        if (text.starts_with("FENK_") || text.starts_with("WQ_"))
            changes.emplace_back(std::string(text.substr(0, text.find('='))), std::nullopt);
    }
    // A program installed by a Node version manager finds its `node` beside it.
    char const* path = std::getenv("PATH");
    auto const folder = program.parent_path().string();
    changes.emplace_back("PATH", folder + (path && *path ? ":" + std::string(path) : std::string()));
    for (auto const& [name, value] : overrides)
        changes.emplace_back(name, value);
    return environment_with(changes);
}

}
