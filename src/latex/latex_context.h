#pragma once
// What the LaTeX build takes from the host and the process environment, gathered once so tests can give their
// own folders, search path and time limit.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace fenk {

struct AppPaths;

constexpr std::chrono::seconds COMPILE_TIMEOUT_SECS { 90 };

struct LatexContext {
    std::optional<std::filesystem::path> data_dir; // nothing when the application data folder is unknown
    std::optional<std::filesystem::path> resources_dir;
    std::optional<std::string> home; // HOME
    std::optional<std::string> user_profile; // USERPROFILE
    std::optional<std::string> path; // PATH of the shell
    std::optional<std::string> xdg_config_home; // where latexmk looks for a user's configuration first
    std::optional<std::string> latexmk_system_rc; // LATEXMKRCSYS: a system configuration named for latexmk
    std::chrono::milliseconds run_timeout = COMPILE_TIMEOUT_SECS; // per engine run
};

// The host's folders and this process's HOME, USERPROFILE, PATH, XDG_CONFIG_HOME and LATEXMKRCSYS.
LatexContext latex_context(AppPaths const&);

// "cannot resolve app data dir: " and the reason.
std::string app_data_dir_error(std::string const& resolver_error);

// The reason given when the host has no application data folder.
inline constexpr char const* unknown_data_dir_reason = "the application data folder is unknown";

}
