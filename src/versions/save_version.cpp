#include "versions/save_version.h"
#include "base/files.h"
#include "base/os_error.h"
#include "base/text.h"
#include "versions/empty_folders.h"
#include "versions/history_excludes.h"
#include "versions/list_versions.h"
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <optional>

namespace fenk {

namespace {

// Every commit carries this identity on its command line; no configuration file is written.
constexpr std::string_view commit_email = "versions@fenk.invalid";
// Beyond this many staged paths the commit's summary, which counts lines in each, costs more than a log run.
constexpr std::size_t summarised_paths = 64;

std::string commit_message(std::string const& label, std::int64_t now)
{
    if (auto title = trim_white_space(label); !title.empty())
        return std::string(title);
    return "Version " + format_version_time(now > 0 ? static_cast<std::uint64_t>(now) : 0);
}

std::size_t count_lines(std::string_view text)
{
    if (text.empty())
        return 0;
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.ends_with('\n') ? 0 : 1);
}

// Takes the first line off `rest`.
std::string_view next_line(std::string_view& rest)
{
    auto const end = rest.find('\n');
    auto const line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

// git's raw form of a time in the local zone, as git would have dated the commit itself.
std::string raw_local_date(std::int64_t seconds)
{
    std::time_t const time = seconds;
    std::tm local {};
    long const offset = ::localtime_r(&time, &local) ? local.tm_gmtoff / 60 : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld %c%02ld%02ld", static_cast<long long>(seconds), offset < 0 ? '-' : '+',
        std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

// What `git commit` prints of its new commit: "[<branch> <short hash>] <subject>" ("[<branch> (root-commit) …"
// for the history's first), then the author date we gave it, then " <n> file(s) changed, ..." counted with renames
// detected, as `log --name-only` lists them.
struct CommitSummary {
    std::string_view short_hash;
    std::string_view subject;
    bool first = false;
    std::size_t files_changed = 0;
};

std::optional<CommitSummary> read_commit_summary(std::string_view output)
{
    auto const first_line = next_line(output);
    auto const head_end = first_line.find("] ");
    if (!first_line.starts_with('[') || head_end == std::string_view::npos)
        return std::nullopt;
    auto const head = first_line.substr(0, head_end);
    CommitSummary summary { .short_hash = head.substr(head.rfind(' ') + 1),
        .subject = first_line.substr(head_end + 2),
        .first = head.find(" (root-commit) ") != std::string_view::npos };
    while (!output.empty()) {
        auto const line = next_line(output);
        if (!line.starts_with(' '))
            continue;
        auto const [end, error] = std::from_chars(line.data() + 1, line.data() + line.size(), summary.files_changed);
        std::string_view const rest(end, line.data() + line.size() - end);
        if (error == std::errc() && (rest.starts_with(" file changed") || rest.starts_with(" files changed")))
            return summary;
    }
    return std::nullopt;
}

// The paths `add --verbose` staged, one "add '<path>'" or "remove '<path>'" line each, as git wrote them.
std::vector<std::string_view> staged_by_add(std::string_view output)
{
    std::vector<std::string_view> paths;
    while (!output.empty()) {
        auto line = next_line(output);
        for (std::string_view const verb : { "add '", "remove '" }) {
            if (line.starts_with(verb) && line.ends_with('\'') && line.size() > verb.size()) {
                line.remove_prefix(verb.size());
                paths.push_back(line.substr(0, line.size() - 1));
            }
        }
    }
    return paths;
}

// A project's own .gitignore can bring back with a "!" line what a version never holds (a figure's PDF, a build
// folder): those are taken out of the index again, to where the last version had them. Answers how many stay staged.
Result<std::size_t> unstage_excluded(std::string const& root, std::filesystem::path const& history_dir,
    std::vector<std::string_view> const& staged, GitRunner const& runner)
{
    std::string excluded;
    std::size_t count = 0;
    for (auto const path : staged) {
        if (is_history_excluded(path)) {
            excluded.append(path).push_back('\0');
            ++count;
        }
    }
    if (count == 0)
        return staged.size();
    // Read from a file, names taken literally: there may be more than a command line holds.
    auto const list = history_dir / "save-excluded-paths";
    if (auto written = write_file_atomically(list, excluded, "cannot list excluded files"); !written)
        return written.error();
    auto reset = run_git_checked(root, history_dir,
        { "--literal-pathspecs", "reset", "-q", "--pathspec-from-file=" + list.string(), "--pathspec-file-nul" },
        runner);
    std::error_code ignored;
    std::filesystem::remove(list, ignored);
    if (!reset)
        return reset.error();
    return staged.size() - count;
}

bool is_hex(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The commit HEAD names, read from the history's files: a loose ref, a packed one, or a detached HEAD.
std::optional<std::string> head_commit(std::filesystem::path const& history_dir)
{
    auto const head = read_file(history_dir / "HEAD", "HEAD");
    if (!head)
        return std::nullopt;
    auto const head_text = trim_white_space(*head);
    if (!head_text.starts_with("ref: "))
        return is_hex(head_text) ? std::optional(std::string(head_text)) : std::nullopt;
    auto const ref = head_text.substr(5);
    if (auto const loose = read_file(history_dir / ref, "ref")) {
        auto const hash = trim_white_space(*loose);
        return is_hex(hash) ? std::optional(std::string(hash)) : std::nullopt;
    }
    auto const packed = read_file(history_dir / "packed-refs", "packed-refs");
    if (!packed)
        return std::nullopt;
    for (std::string_view lines = *packed; !lines.empty();) {
        auto const line = next_line(lines);
        auto const space = line.find(' ');
        if (space != std::string_view::npos && line.substr(space + 1) == ref && is_hex(line.substr(0, space)))
            return std::string(line.substr(0, space));
    }
    return std::nullopt;
}

// The slower road, one more git run, for output the summary reading does not know.
Result<nlohmann::json> logged_version(
    std::string const& root, std::filesystem::path const& history_dir, GitRunner const& runner)
{
    auto logged = run_git_checked(root, history_dir,
        { "log", "--max-count=1", "--name-only", std::string(VERSION_LOG_FORMAT), std::string(VERSION_LOG_DATE) },
        runner);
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

// The empty folders a save recorded last, kept beside the history with the commit that was HEAD after that save:
// "<hash>\n<record>". A save whose folders are the same leaves them out of its message.
std::filesystem::path recorded_folders_file(std::filesystem::path const& history_dir)
{
    return history_dir / "fenk-empty-folders";
}

bool recorded_at_head(
    std::filesystem::path const& history_dir, std::optional<std::string> const& head, std::string const& record)
{
    auto const recorded = read_file(recorded_folders_file(history_dir), "recorded folders");
    return head && recorded && *recorded == *head + '\n' + record;
}

// What is not written is recorded again next time, which is harmless.
void remember_recorded(std::filesystem::path const& history_dir, std::string_view head, std::string const& record)
{
    std::ofstream(recorded_folders_file(history_dir), std::ios::binary | std::ios::trunc) << head << '\n' << record;
}

// Written when it differs, and so once for a history: the untracked cache stays valid only while the file is the same.
Result<void> exclude_from_versions(std::filesystem::path const& history_dir)
{
    static auto const wanted = history_exclude_file();
    auto const file = history_dir / "info" / "exclude";
    if (auto const current = read_file(file, "exclusions"); current && *current == wanted)
        return {};
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return os_error("cannot create the history's info folder", error);
    return write_file_atomically(file, wanted, "the history's exclusions");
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
    auto const time = civil_time(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04llu-%02llu-%02llu %02llu:%02llu", static_cast<unsigned long long>(time.year),
        static_cast<unsigned long long>(time.month), static_cast<unsigned long long>(time.day),
        static_cast<unsigned long long>(time.hour), static_cast<unsigned long long>(time.minute));
    return text;
}

bool is_no_changes_error(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return lowered.find("no changes since the last version") != std::string::npos;
}

Result<nlohmann::json> save_version(std::string const& root, std::string const& label,
    std::filesystem::path const& base_dir, GitRunner const& runner, WhenUnchanged when_unchanged)
{
    auto const history_dir = history_dir_for_root(base_dir, root);
    auto const now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto const message = commit_message(label, now);
    if (!history_exists(history_dir)) {
        if (auto created = create_history(root, history_dir, runner); !created)
            return created.error();
    }

    if (auto excluded = exclude_from_versions(history_dir); !excluded)
        return excluded.error();
    // The empty folders are looked for while git stages: both only read the tree.
    auto folders = std::async(std::launch::async, [&root] { return empty_folders(root); });
    // The exclusions are the history's own rather than a pathspec, which git would match against every path.
    auto added = run_git_checked(root, history_dir, { "add", "-A", "--verbose" }, runner);
    if (!added)
        return added.error();

    // Every git run costs a process start, which dominates a small save: the commit itself finds out whether
    // anything is staged, and its own summary and the history's files answer both the new version and how many paths
    // it changed. That summary counts the lines of every changed file, though, so past a few dozen paths a log run
    // that only lists their names is the cheaper way.
    auto const staged = unstage_excluded(root, history_dir, staged_by_add(added.value()), runner);
    if (!staged)
        return staged.error();
    bool const summarised = *staged <= summarised_paths;
    auto const date = raw_local_date(now);
    // Verbatim: the record's paths keep their blanks and any "#". The folders go in only when they changed.
    auto const record = empty_folders_record(folders.get());
    // After a commit git starts its housekeeping, a process of its own that mostly finds nothing to do: one save in
    // sixteen lets it run, which still packs the history long before loose objects pile up.
    auto const head_before = head_commit(history_dir);
    bool const housekeeping = !head_before || head_before->starts_with('0');
    std::vector<std::string> commit { "-c", "user.name=Fenk", "-c", "user.email=" + std::string(commit_email), "-c",
        "commit.gpgsign=false", "-c", housekeeping ? "maintenance.auto=true" : "maintenance.auto=false", "commit",
        "--no-verify", "--cleanup=verbatim", "--date=" + date, "-m", message };
    if (!recorded_at_head(history_dir, head_before, record))
        commit.insert(commit.end(), { "-m", record });
    if (!summarised)
        commit.push_back("--quiet");
    if (when_unchanged == WhenUnchanged::SaveLabel && !trim_white_space(label).empty())
        commit.push_back("--allow-empty");
    auto committed = run_git_checked(root, history_dir, commit, runner);
    if (!committed) {
        if (run_git(root, history_dir, { "diff", "--cached", "--quiet" }, runner).code == 0)
            return Error { "No changes since the last version" };
        return committed.error();
    }

    if (!summarised) {
        auto logged = logged_version(root, history_dir, runner);
        if (logged)
            remember_recorded(history_dir, logged.value()["version"]["hash"].get<std::string>(), record);
        return logged;
    }
    auto const summary = read_commit_summary(committed.value());
    auto const hash = head_commit(history_dir);
    if (hash)
        remember_recorded(history_dir, *hash, record);
    if (!summary || !hash || !hash->starts_with(summary->short_hash) || summary->short_hash.empty())
        return logged_version(root, history_dir, runner);
    // As the log would write it; only whether there are parents matters, not which.
    auto const parents = summary->first ? "" : "?";
    auto const version = version_entries_from_log(*hash + '\x1f' + std::string(summary->short_hash) + '\x1f' + date
        + '\x1f' + parents + '\x1f' + std::string(summary->subject));
    return nlohmann::json { { "version", version[0] }, { "filesChanged", summary->files_changed } };
}

}
