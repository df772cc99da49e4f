/*
 * Works out where the app keeps data, logs and runtime files from an environment lookup,
 * process_environment by default. It falls back from the XDG variables to HOME, and then to a
 * per-user folder under the temporary folder. private_temporary_folder creates that folder with
 * mode 0700. It accepts the folder only when lstat shows a directory owned by the current user
 * with no group or other permission bits.
 */
#include "host/app_paths.h"
#include "base/os_error.h"
#include "lib/log.h"
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fenk {

namespace {

std::optional<std::filesystem::path> absolute_variable(EnvironmentLookup const& env, char const* name)
{
    auto const value = env(name);
    // Only a value starting with '/' counts: XDG_DATA_HOME="data" or an empty value is treated as
    // unset.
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

Result<std::filesystem::path> private_temporary_folder(std::string const& name, std::string_view what)
{
    // Example: name "x-data" for uid 1000 gives "<temporary folder>/x-data-1000".
    std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getuid()));
    // An existing folder is accepted here; the ownership and mode checks below decide whether it
    // may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return os_error("cannot create " + folder.string(), errno);
    struct stat info { };
    // lstat rather than stat, so a link planted at that name shows up as a non-folder and is
    // refused, not followed.
    if (::lstat(folder.c_str(), &info) != 0)
        return os_error("cannot read " + folder.string(), errno);
    // Another user could have made the folder first, to read what we put there or to plant what we read.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return Error { std::string(what) + " " + folder.string() + " is not private to this user" };
    return folder;
}

Result<AppPaths> resolve_app_paths(std::string_view identifier, EnvironmentLookup const& env)
{
    AppPaths paths;
    // HOME is taken as given when not empty; unlike the XDG values, it need not be absolute.
    if (auto const home = env("HOME"); home && !home->empty())
        paths.home_dir = *home;
    if (auto const xdg = absolute_variable(env, "XDG_DATA_HOME"))
        paths.data_dir = *xdg / identifier;
    else if (!paths.home_dir.empty())
        paths.data_dir = paths.home_dir / ".local" / "share" / identifier;
    else {
        // No home at all: a folder of our own under the temporary folder, not a name anyone could take first.
        auto folder = private_temporary_folder(std::string(identifier) + "-data", "data folder");
        if (!folder)
            return folder.error();
        paths.data_dir = *folder;
    }
    // The log folder always lies under the data folder, whichever branch chose it.
    paths.log_dir = paths.data_dir / "logs";
    std::error_code error;
    // resources_dir is the executable's folder, or stays empty when the link cannot be read.
    auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        paths.resources_dir = executable.parent_path();
    return paths;
}

Result<std::filesystem::path> runtime_folder(std::string_view identifier, EnvironmentLookup const& env)
{
    if (auto const xdg = absolute_variable(env, "XDG_RUNTIME_DIR"))
        return *xdg;
    return private_temporary_folder(std::string(identifier), "runtime folder");
}

void start_logging(AppPaths const& paths) { log_to_file(paths.log_dir / "fenk.log"); }

}
