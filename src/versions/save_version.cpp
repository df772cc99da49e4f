#include "versions/save_version.h"
#include "base/os_error.h"
#include "base/text.h"
#include "versions/history_excludes.h"
#include "versions/list_versions.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace fenk {

namespace {

// Every commit carries this identity on its command line; no configuration file is written.
constexpr std::string_view commit_email = "versions@fenk.invalid";

std::string commit_message(std::string const& label)
{
    if (auto title = trim_white_space(label); !title.empty())
        return std::string(title);
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return "Version " + format_version_time(seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0);
}

std::size_t count_lines(std::string_view text)
{
    if (text.empty())
        return 0;
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.ends_with('\n') ? 0 : 1);
}

Result<void> create_history(std::string const& root, std::filesystem::path const& history_dir, GitRunner const& runner)
{
    std::error_code error;
    std::filesystem::create_directories(history_dir, error);
    if (error)
        return os_error("cannot create version history dir", error);
    if (auto init = run_git_checked(root, history_dir, { "init" }, runner); !init)
        return init.error();
    // Tells a person which project this folder belongs to; nothing reads it, so a failed write is harmless.
    std::ofstream(history_dir / "fenk-root.txt", std::ios::binary | std::ios::trunc) << root << '\n';
    return {};
}

}

std::string format_version_time(std::uint64_t seconds)
{
    // Days to a proleptic Gregorian date, counting in 400-year eras from 0000-03-01.
    std::uint64_t const days = seconds / 86400 + 719468;
    std::uint64_t const era = days / 146097;
    std::uint64_t const day_of_era = days - era * 146097;
    std::uint64_t const year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    std::uint64_t const day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    std::uint64_t const month_index = (5 * day_of_year + 2) / 153;
    std::uint64_t const day = day_of_year - (153 * month_index + 2) / 5 + 1;
    std::uint64_t const month = month_index < 10 ? month_index + 3 : month_index - 9;
    std::uint64_t const year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    char text[64];
    std::snprintf(text, sizeof text, "%04llu-%02llu-%02llu %02llu:%02llu", static_cast<unsigned long long>(year),
        static_cast<unsigned long long>(month), static_cast<unsigned long long>(day),
        static_cast<unsigned long long>(seconds % 86400 / 3600), static_cast<unsigned long long>(seconds % 3600 / 60));
    return text;
}

bool is_no_changes_error(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return lowered.find("no changes since the last version") != std::string::npos;
}

Result<nlohmann::json> save_version(
    std::string const& root, std::string const& label, std::filesystem::path const& base_dir, GitRunner const& runner)
{
    auto const history_dir = history_dir_for_root(base_dir, root);
    auto const message = commit_message(label);
    if (!history_exists(history_dir)) {
        if (auto created = create_history(root, history_dir, runner); !created)
            return created.error();
    }

    auto const pathspec = history_pathspec();
    auto with_pathspec = [&](std::vector<std::string> arguments) {
        arguments.push_back("--");
        arguments.insert(arguments.end(), pathspec.begin(), pathspec.end());
        return arguments;
    };
    if (auto added = run_git_checked(root, history_dir, with_pathspec({ "add", "-A" }), runner); !added)
        return added.error();

    // Every git run costs a process start, which dominates a save: the commit itself finds out whether anything is
    // staged, and one log run answers both the new version and the paths it changed.
    auto committed = run_git_checked(root, history_dir,
        { "-c", "user.name=Fenk", "-c", "user.email=" + std::string(commit_email), "-c", "commit.gpgsign=false",
            "commit", "--no-verify", "--quiet", "-m", message },
        runner);
    if (!committed) {
        if (run_git(root, history_dir, with_pathspec({ "diff", "--cached", "--quiet" }), runner).code == 0)
            return Error { "No changes since the last version" };
        return committed.error();
    }

    auto logged = run_git_checked(
        root, history_dir, { "log", "--max-count=1", "--name-only", std::string(VERSION_LOG_FORMAT) }, runner);
    if (!logged)
        return logged.error();
    std::string_view const log = logged.value();
    auto const first_line_end = log.find('\n');
    auto const listed = version_entries_from_log(log.substr(0, first_line_end));
    if (listed.empty())
        return Error { "version snapshot failed" };
    auto const staged_paths = first_line_end == std::string_view::npos
        ? std::string_view()
        : trim_white_space(log.substr(first_line_end + 1));
    return nlohmann::json { { "version", listed[0] }, { "filesChanged", count_lines(staged_paths) } };
}

}
