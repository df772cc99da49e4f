#include "project/project_base_dirs.h"
#include "base/os_error.h"
#include "base/text.h"
#include "host/host.h"
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace fenk {

// An unset or empty variable alike: an empty HOME would make paths relative to the current folder.
static std::optional<std::string> non_empty_env(char const* name)
{
    char const* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

static std::filesystem::path home_folder(AppPaths const& paths)
{
    if (!paths.home_dir.empty())
        return paths.home_dir;
    // No HOME: the account's own home folder.
    if (struct passwd const* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return {};
}

Result<std::filesystem::path> default_manuscripts_dir(AppPaths const& paths)
{
    if (auto value = non_empty_env("FENK_MANUSCRIPTS_DIR"); value && is_valid_utf8(*value)) {
        auto const trimmed = trim_white_space(*value);
        if (!trimmed.empty())
            return std::filesystem::path(std::string(trimmed));
    }
    if (paths.documents_dir.is_absolute())
        return paths.documents_dir / "Fenk";
    auto const home = home_folder(paths);
    if (!home.is_absolute())
        return Error { "cannot find a documents folder: set FENK_MANUSCRIPTS_DIR" };
    std::error_code error;
    if (std::filesystem::is_directory(home / "Documents", error))
        return home / "Documents" / "Fenk";
    return home / "Fenk";
}

Result<std::string> project_default_base_dir(Host const& host)
{
    auto folder = default_manuscripts_dir(host.paths());
    if (!folder)
        return folder.error();
    return path_text(*folder);
}

Result<nlohmann::json> project_choose_base_dir(Host& host)
{
    FileDialogOptions options;
    options.title = "Choose manuscripts folder";
    auto chosen = host.dialogs().pick_folder(options);
    if (!chosen)
        return nlohmann::json(nullptr);
    std::error_code error;
    auto const canonical = std::filesystem::canonical(*chosen, error);
    if (error)
        return os_error("cannot open folder", error);
    return nlohmann::json(path_text(canonical));
}

Result<void> project_reveal_base_dir(Host& host, std::string const& path)
{
    std::filesystem::path const folder(path);
    std::error_code error;
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error))
        return Error { "folder not found" };
    auto const canonical = std::filesystem::canonical(folder, error);
    if (error)
        return os_error("cannot open folder", error);
    return host.opener().reveal_item(canonical);
}

std::vector<std::string> parse_ssh_hosts(std::string_view config)
{
    std::vector<std::string> hosts;
    std::size_t start = 0;
    while (start <= config.size()) {
        auto end = config.find('\n', start);
        if (end == std::string_view::npos)
            end = config.size();
        auto const line = trim_white_space(config.substr(start, end - start)); // A CR before the LF is white space.
        start = end + 1;
        if (line.size() < 5 || (line.substr(0, 5) != "Host " && line.substr(0, 5) != "host "))
            continue;
        for (auto const token : split_white_space(line.substr(5))) {
            if (token.find_first_of("!*?") != std::string_view::npos)
                continue;
            if (std::find(hosts.begin(), hosts.end(), token) == hosts.end())
                hosts.emplace_back(token);
        }
    }
    return hosts;
}

std::vector<std::string> project_ssh_hosts()
{
    auto home = non_empty_env("HOME");
    if (!home)
        home = non_empty_env("USERPROFILE");
    if (!home)
        return {};
    std::ifstream stream(std::filesystem::path(*home) / ".ssh" / "config", std::ios::binary);
    if (!stream)
        return {};
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    auto const text = buffer.str();
    if (!is_valid_utf8(text))
        return {};
    return parse_ssh_hosts(text);
}

}
