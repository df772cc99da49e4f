#pragma once
// Where a project's private git directory lives, and the one way git is run on it: the project folder is the
// work tree, the git directory sits under "history" in the application data folder.
#include "base/result.h"
#include "host/host.h"
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fenk {

constexpr std::chrono::milliseconds GIT_TIMEOUT { 15000 };

// How git is found and bounded. The default is what the shell uses; tests point it at a fake git or a short bound.
struct GitRunner {
    std::string program = "git";
    std::optional<std::string> search_path; // A PATH value; unset searches our own PATH.
    std::chrono::milliseconds timeout = GIT_TIMEOUT;
    std::vector<std::pair<std::string, std::optional<std::string>>> extra_environment;
};

struct GitOutput {
    std::string stdout_text; // Lossy UTF-8; empty when the run did not complete.
    std::string stderr_text; // Lossy UTF-8, or the failure text when the run did not complete.
    std::optional<int> code; // Absent when the run did not complete.
    bool not_found = false; // Git could not be started because there is no such program.
};

Result<std::filesystem::path> history_base_dir(Host const&);
std::filesystem::path history_dir_for_root(std::filesystem::path const& base_dir, std::string_view root);
bool history_exists(std::filesystem::path const& history_dir);

// Runs on one history take turns; an index.lock found before a run was left by a killed one and is removed.
GitOutput run_git(std::string const& root, std::filesystem::path const& history_dir,
    std::vector<std::string> const& arguments, GitRunner const& runner = {});
// The output of a successful run, untrimmed; otherwise git's own words as the error.
Result<std::string> run_git_checked(std::string const& root, std::filesystem::path const& history_dir,
    std::vector<std::string> const& arguments, GitRunner const& runner = {});

// A path inside a version as the renderer gives it, ready for a git object name ("hash:path").
Result<std::string> checked_version_path(std::string_view path);
// A path that git listed, joined to the root; refuses anything that could leave it.
Result<std::filesystem::path> checked_restore_path(std::string const& root, std::string_view path);

}
