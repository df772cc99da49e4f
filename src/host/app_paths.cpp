#include "host/app_paths.h"
#include "lib/log.h"
#include "base/os_error.h"
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fenk {

namespace {

std::optional<std::filesystem::path> absolute_variable(EnvironmentLookup const& env, char const* name)
{
    auto const value = env(name);
    if (!value || value->empty() || value->front() != '/')
        return std::nullopt;
    return std::filesystem::path(*value);
}

}

std::optional<std::string> process_environment(char const* name)
{
    char const* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

AppPaths resolve_app_paths(std::string_view identifier, EnvironmentLookup const& env)
{
    AppPaths paths;
    if (auto const home = env("HOME"); home && !home->empty())
        paths.home_dir = *home;
    std::filesystem::path data_home;
    if (auto const xdg = absolute_variable(env, "XDG_DATA_HOME"))
        data_home = *xdg;
    else if (!paths.home_dir.empty())
        data_home = paths.home_dir / ".local" / "share";
    else
        data_home = std::filesystem::temp_directory_path(); // No home at all: still somewhere writable.
    paths.data_dir = data_home / identifier;
    paths.log_dir = paths.data_dir / "logs";
    std::error_code error;
    auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        paths.resources_dir = executable.parent_path();
    return paths;
}

Result<std::filesystem::path> runtime_folder(std::string_view identifier, EnvironmentLookup const& env)
{
    if (auto const xdg = absolute_variable(env, "XDG_RUNTIME_DIR"))
        return *xdg;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / (std::string(identifier) + "-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return os_error("cannot create " + folder.string(), errno);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return os_error("cannot read " + folder.string(), errno);
    // Another user could have made the folder first to catch our socket.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return Error { "runtime folder " + folder.string() + " is not private to this user" };
    return folder;
}

void start_logging(AppPaths const& paths)
{
    log_to_file(paths.log_dir / "fenk.log");
}

}
