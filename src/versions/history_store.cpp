#include "versions/history_store.h"
#include "base/child_process.h"
#include "base/hex.h"
#include "base/os_error.h"
#include "base/text.h"
#include "lib/log.h"
#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/sha.h>

namespace fenk {

namespace {

// Our git runs on one history take turns, so a lock file that one of them finds was left by a run that was killed
// (on its time-out, or with the whole program) and would refuse every later save and restore.
std::shared_ptr<std::mutex> history_lock(std::filesystem::path const& history_dir)
{
    static std::mutex locks_mutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    std::lock_guard guard(locks_mutex);
    std::erase_if(locks, [](auto const& entry) { return entry.second.expired(); });
    auto& slot = locks[history_dir.string()];
    auto lock = slot.lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        slot = lock;
    }
    return lock;
}

void remove_stale_index_lock(std::filesystem::path const& history_dir)
{
    std::error_code error;
    if (std::filesystem::remove(history_dir / "index.lock", error))
        log_warn("fenk_desktop_lib::versions",
            "[versions] removed index.lock left by an interrupted git run in " + history_dir.string());
}

}

Result<std::filesystem::path> history_base_dir(Host const& host)
{
    auto const& data_dir = host.paths().data_dir;
    if (data_dir.empty())
        return Error { "cannot resolve app data dir: the application data folder is unknown" };
    return data_dir / "history";
}

std::filesystem::path history_dir_for_root(std::filesystem::path const& base_dir, std::string_view root)
{
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest;
    SHA256(reinterpret_cast<unsigned char const*>(root.data()), root.size(), digest.data());
    return base_dir / hex_encode(digest).substr(0, 24);
}

bool history_exists(std::filesystem::path const& history_dir)
{
    std::error_code error;
    auto const status = std::filesystem::status(history_dir / "HEAD", error);
    return !error && std::filesystem::exists(status);
}

GitOutput run_git(std::string const& root, std::filesystem::path const& history_dir,
    std::vector<std::string> const& arguments, GitRunner const& runner)
{
    GitOutput output;
    char const* our_path = std::getenv("PATH");
    auto program = find_program(runner.program, runner.search_path.value_or(our_path ? our_path : ""));
    if (!program) {
        output.stderr_text = os_error_text(ENOENT);
        output.not_found = true;
        return output;
    }

    // Git's messages are read for meaning (an empty history), so they must not be translated.
    auto overrides = runner.extra_environment;
    overrides.emplace_back("LC_ALL", "C");
    overrides.emplace_back("LANGUAGE", "C");
    // The history is ours: the user's own git settings (hooks, aliases, excludes, line endings, filters) must not
    // change what a snapshot holds or what a restore writes. The project's .gitignore files still apply.
    overrides.emplace_back("GIT_CONFIG_NOSYSTEM", "1");
    overrides.emplace_back("GIT_CONFIG_GLOBAL", "/dev/null");
    // These two files are read by default even without a global configuration.
    overrides.emplace_back("GIT_CONFIG_COUNT", "2");
    overrides.emplace_back("GIT_CONFIG_KEY_0", "core.excludesFile");
    overrides.emplace_back("GIT_CONFIG_VALUE_0", "/dev/null");
    overrides.emplace_back("GIT_CONFIG_KEY_1", "core.attributesFile");
    overrides.emplace_back("GIT_CONFIG_VALUE_1", "/dev/null");
    // These change what the exclusions of a snapshot match.
    for (auto const* name :
        { "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_LITERAL_PATHSPECS", "GIT_ICASE_PATHSPECS" })
        overrides.emplace_back(name, std::nullopt);

    SpawnOptions options {
        .program = *program,
        .arguments = { "--git-dir", history_dir.string(), "--work-tree", root },
        .environment = environment_with(overrides),
        .working_directory = std::filesystem::path(root),
    };
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());

    auto const lock = history_lock(history_dir);
    std::lock_guard const one_at_a_time(*lock); // Each run is bounded by its time-out, so waiting here is too.
    remove_stale_index_lock(history_dir);
    auto captured = run_and_capture(options, std::chrono::steady_clock::now() + runner.timeout);
    if (!captured) {
        output.stderr_text = captured.error().text;
        return output;
    }
    if (captured->outcome.timed_out) {
        output.stderr_text = "git timed out";
        return output;
    }
    output.stdout_text = lossy_utf8(captured->stdout_text);
    output.stderr_text = lossy_utf8(captured->stderr_text);
    output.code = captured->outcome.status.code;
    return output;
}

Result<std::string> run_git_checked(std::string const& root, std::filesystem::path const& history_dir,
    std::vector<std::string> const& arguments, GitRunner const& runner)
{
    auto output = run_git(root, history_dir, arguments, runner);
    if (output.not_found)
        return Error { "git is not installed — version snapshots need git" };
    if (output.code == 0)
        return std::move(output.stdout_text);
    if (auto text = trim_white_space(output.stderr_text); !text.empty())
        return Error { std::string(text) };
    if (auto text = trim_white_space(output.stdout_text); !text.empty())
        return Error { std::string(text) };
    return Error { "git " + (arguments.empty() ? std::string() : arguments.front()) + " failed" };
}

Result<std::string> checked_version_path(std::string_view path)
{
    while (path.starts_with('/'))
        path.remove_prefix(1);
    if (path.empty())
        return Error { "invalid file path" };
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return Error { "invalid file path" };
        start = end + 1;
    }
    return std::string(path);
}

Result<std::filesystem::path> checked_restore_path(std::string const& root, std::string_view path)
{
    bool safe = !path.empty() && path.front() != '/' && path.find('\0') == std::string_view::npos;
    // A back slash counts as a separator too: a "..\" piece is refused whichever system wrote the history.
    for (std::size_t start = 0; safe && start <= path.size();) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        safe = path.substr(start, end - start) != "..";
        start = end + 1;
    }
    if (!safe)
        return Error { "unsafe restore path" };
    return std::filesystem::path(root) / std::filesystem::path(path);
}

}
