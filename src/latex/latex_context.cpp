/*
 * Builds a LatexContext from the host's folders and five environment variables, read once at call
 * time.
 */
#include "latex/latex_context.h"
#include "host/host.h"
#include <cstdlib>

namespace fenk {

// An unset variable gives nothing, while a set but empty one gives an empty string, and callers
// treat the two differently.
static std::optional<std::string> environment_value(char const* name)
{
    if (char const* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

// An empty path from AppPaths means the folder is unknown. Callers test for a value rather than
// for emptiness.
static std::optional<std::filesystem::path> known(std::filesystem::path const& folder)
{
    if (folder.empty())
        return std::nullopt;
    return folder;
}

LatexContext latex_context(AppPaths const& paths)
{
    return LatexContext {
        .data_dir = known(paths.data_dir),
        .resources_dir = known(paths.resources_dir),
        .home = environment_value("HOME"),
        .user_profile = environment_value("USERPROFILE"),
        .path = environment_value("PATH"),
        .xdg_config_home = environment_value("XDG_CONFIG_HOME"),
        .latexmk_system_rc = environment_value("LATEXMKRCSYS"),
    };
}

std::string app_data_dir_error(std::string const& resolver_error)
{
    return "cannot resolve app data dir: " + resolver_error;
}

}
