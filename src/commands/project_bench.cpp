// Prints how project search and a version save, run through the command dispatcher against a real engine, compare
// with ripgrep and raw git on the same tree of 5000 LaTeX files of 4 KB. Both sides run in turn; medians are quoted.
#include "base/child_process.h"
#include "commands/dispatcher.h"
#include "host/fake/fake_host.h"
#include "lib/test_support/scoped_environment.h"
#include "lib/test_support/test_folder.h"
#include "project/project_open.h"
#include "project/project_roots.h"
#include "supervisor/supervisor.h"
#include "versions/save_version.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

using namespace fenk;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// The tree is 50 folders of 100 files, 5000 in all, and at 4096 bytes each that is about 20.5 MB,
// which the header line prints as 20 MB.
constexpr int folder_count = 50;
constexpr int files_per_folder = 100;
constexpr std::size_t file_size = 4096;
constexpr char searched_word[] = "lemma";

// Takes the samples by value, so sorting leaves the caller's vector alone. With an even count it
// picks the upper middle: four samples give the third smallest. Callers always pass at least one
// sample, since rounds is at least 1.
double median_ms(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Measures one call of run on the steady clock, in fractional milliseconds.
template <typename Run> double time_ms(Run const& run)
{
    auto const start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Maps a flat index to a folder and a file by dividing by 100: index 1234 gives
// part12/section034.tex, so indices 0 to 4999 name each file once.
std::filesystem::path file_at(std::filesystem::path const& root, int index)
{
    char name[64];
    std::snprintf(name, sizeof name, "part%02d/section%03d.tex", index / files_per_folder, index % files_per_folder);
    return root / name;
}

// Prose-like LaTeX from a small vocabulary; the searched word turns up rarely, in either letter case.
void build_tree(std::filesystem::path const& root)
{
    static constexpr char const* words[] = { "the", "proof", "of", "theorem", "follows", "from", "bound", "we", "show",
        "that", "each", "set", "is", "finite", "\\cite{knuth84}", "$x_i$", "claim", "and", "hence", "graph", "vertex",
        "edge", "weight", "\\emph{convex}", "function", "since", "let", "be", "a" };
    // A fixed seed makes every run write the same tree, so timings from separate runs stay
    // comparable.
    std::mt19937 random(42);
    for (int index = 0; index < folder_count * files_per_folder; ++index) {
        auto const path = file_at(root, index);
        std::filesystem::create_directories(path.parent_path());
        std::string text = "\\section{Part " + std::to_string(index) + "}\n";
        std::size_t line_length = 0;
        while (text.size() < file_size) {
            // About one file in three names the searched word, so the search reads the whole tree.
            std::string_view const word
                = random() % 2000 == 0 ? (random() % 2 ? "Lemma" : searched_word) : words[random() % std::size(words)];
            text += word;
            line_length += word.size() + 1;
            // A line breaks after the word that takes it past 72 characters, counting one
            // separator per word, and then the count starts again.
            text += line_length > 72 ? '\n' : ' ';
            if (line_length > 72)
                line_length = 0;
        }
        // The loop can overshoot 4096 bytes by part of a word. Cutting to 4095 bytes and adding a
        // newline makes each file exactly file_size bytes, ending in a line break.
        text.resize(file_size - 1);
        text += '\n';
        std::ofstream(path, std::ios::binary) << text;
    }
}

// The reply of one command, dispatched as the renderer's invocation is.
CommandReply invoke(Dispatcher& dispatcher, std::string const& command, json arguments)
{
    // Reading *reply right after dispatch needs the reply to have been given before dispatch
    // returns. Here that holds because the runner built in main runs asynchronous bodies inline.
    std::optional<CommandReply> reply;
    dispatcher.dispatch({ command, std::move(arguments), "main", [&](CommandReply r) { reply = std::move(r); } });
    return std::move(*reply);
}

bool failed(CommandReply const& reply, char const* what)
{
    // Only the Error alternative is printed and reported; any other reply counts as success.
    if (auto const* error = std::get_if<Error>(&reply)) {
        std::fprintf(stderr, "%s failed: %s\n", what, error->text.c_str());
        return true;
    }
    return false;
}

bool run(std::filesystem::path const& program, std::vector<std::string> arguments, std::chrono::seconds limit = 60s)
{
    auto const done = run_and_capture({ .program = program, .arguments = std::move(arguments) }, Clock::now() + limit);
    // A launch error, a timeout and a nonzero exit code all count as failure. The message shows
    // the launch error, a timeout note or the program's stderr, in that order.
    if (done && done->outcome.status.code == 0)
        return true;
    std::fprintf(stderr, "%s failed: %s\n", program.c_str(),
        !done                         ? done.error().text.c_str()
            : done->outcome.timed_out ? "timed out"
                                      : done->stderr_text.c_str());
    return false;
}

std::optional<std::filesystem::path> program(std::string_view name)
{
    // An unset PATH falls back to the two usual system folders.
    char const* path = std::getenv("PATH");
    return find_program(name, path ? path : "/usr/bin:/bin");
}

}

int main(int argc, char** argv)
{
    // A count that is not a number, or is below 1, becomes 1. With the default of 11 rounds the
    // median is the 6th fastest.
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    TestFolder folder;
    auto const root = std::filesystem::canonical(folder.make_dir("paper"));
    build_tree(root);

    ScopedEnvironment environment;
    environment.set("FENK_ENGINE_DATA_DIR", (folder.path() / "engine-data").string());
    environment.set("XDG_DATA_HOME", (folder.path() / "xdg-data").string());
    // The engine variables are set to empty strings for this run, instead of whatever the calling
    // shell holds.
    for (auto name : { "FENK_ENGINE_URL", "FENK_ENGINE_TOKEN", "FENK_FS_TOKEN", "FENK_ENGINE_TEST_FAULT" })
        environment.set(name, "");
    FakeHost host(AppPaths { .data_dir = folder.path() / "data",
        .log_dir = {},
        .resources_dir = folder.path() / "resources",
        .home_dir = {},
        .documents_dir = {} });
    auto supervisor = std::make_shared<Supervisor>(host, SupervisorOptions { {}, FENK_ENGINE_PATH });
    supervisor->start();
    // Polls every 20 ms for up to 30 s until the supervisor publishes a ready status. If it never
    // does, the loop just ends and the program goes on to the authorization step.
    for (auto const deadline = Clock::now() + 30s; Clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
        if (auto status = supervisor->status(); status && status->status == "ready")
            break;
    }
    ManagedState state;
    // The project root is remembered, and both the roots and the supervisor go into the managed
    // state the dispatcher reads, before any command runs.
    auto roots = std::make_shared<ProjectRoots>(folder.path() / "project-roots.json");
    roots->remember(root);
    state.manage(roots);
    state.manage(supervisor);
    if (auto authorized = engine_authorizer(supervisor)(root.string()); !authorized) {
        std::fprintf(stderr, "the engine did not open the project: %s\n", authorized.error().text.c_str());
        return 1;
    }
    // Bodies run on the calling thread here; the application posts them to its worker pool.
    Dispatcher dispatcher(host, state, command_table(), [](std::function<void()> job) { job(); });
    std::printf("%d LaTeX files of %zu bytes (%.0f MB), median of %d rounds, the two sides in turn\n",
        folder_count * files_per_folder, file_size, folder_count * files_per_folder * file_size / 1e6, rounds);

    if (auto rg = program("rg")) {
        json const search { { "root", root.string() }, { "query", searched_word }, { "options", json::object() } };
        // This first search is not timed. It checks that the command works, supplies the counts
        // printed later and reads the tree once before any timing.
        auto const first = invoke(dispatcher, "project_search", search);
        if (failed(first, "project_search"))
            return 1;
        std::vector<double> ours, raw;
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(time_ms([&] { invoke(dispatcher, "project_search", search); }));
            // -i matches both letter cases the tree uses, and -c prints a count per file, so rg
            // reads every file as the search does. A failed rg run is printed but still timed.
            raw.push_back(time_ms([&] { run(*rg, { "-i", "-c", searched_word, root.string() }); }));
        }
        auto const& reply = std::get<json>(first);
        std::printf("project_search for \"%s\" (%d matches in %zu files, truncated %s)\n", searched_word,
            reply["total_matches"].get<int>(), reply["files"].size(), reply["truncated"].get<bool>() ? "yes" : "no");
        std::printf("  project_search: %8.1f ms\n", median_ms(ours));
        std::printf("  rg -i -c:       %8.1f ms\n", median_ms(raw));
        std::printf("  ratio:          %8.2f   (target at most 1.0)\n", median_ms(ours) / median_ms(raw));
    } else {
        std::printf("ripgrep (rg) is not installed: the search comparison is skipped\n");
    }

    auto const git = program("git");
    if (!git) {
        std::printf("git is not installed: the version save comparison is skipped\n");
        return 0;
    }
    auto const raw_history = (folder.path() / "raw-history").string();
    // A git directory outside the tree keeps the raw history apart from the project's own
    // versions. The -c settings fix the identity and turn signing off, so commit does not depend
    // on the user's git setup.
    std::vector<std::string> const raw_git { "--git-dir", raw_history, "--work-tree", root.string(), "-c",
        "user.name=Bench", "-c", "user.email=bench@example.invalid", "-c", "commit.gpgsign=false" };
    auto raw_git_with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), raw_git.begin(), raw_git.end());
        return arguments;
    };
    auto raw_save = [&](std::string const& message, std::chrono::seconds limit) {
        // git commit runs only after add -A succeeds; if either fails, the save is false.
        return run(*git, raw_git_with({ "add", "-A" }), limit)
            && run(*git, raw_git_with({ "commit", "-m", message }), limit);
    };
    // The first save of the whole tree is not timed, and on a busy machine it can take longer than a save's git
    // runs may; it goes through the same code with a longer bound.
    json const save { { "root", root.string() }, { "label", "Bench" } };
    constexpr auto first_save_limit = 600s;
    auto first
        = save_version(root.string(), "First", *history_base_dir(host), GitRunner { .timeout = first_save_limit });
    // The raw repository and its first commit of the whole tree are made in the same untimed step,
    // so each timed round on either side records just the ten edits. The first failure in the
    // chain exits with 1.
    if (!run(*git, raw_git_with({ "init", "-q" })) || !raw_save("First", first_save_limit)
        || failed(first ? CommandReply(first.value()) : CommandReply(first.error()), "the first version save"))
        return 1;
    std::vector<double> ours, raw;
    // Each edit appends to file (round*10+edit)*37 mod 5000. Round 0 touches files 0, 37, ..., 333
    // and round 1 starts at 370; since 37 and 5000 share no factor, no file repeats within 5000
    // edits.
    for (int round = 0; round < rounds; ++round) {
        // Ten edits, then both histories record the same ten changes; which side goes first alternates.
        for (int edit = 0; edit < 10; ++edit)
            std::ofstream(file_at(root, (round * 10 + edit) * 37 % (folder_count * files_per_folder)), std::ios::app)
                << "Edited in round " << round << ".\n";
        auto const time_ours = [&] {
            // A save that fails is printed, but its time still goes into the samples.
            ours.push_back(
                time_ms([&] { failed(invoke(dispatcher, "project_save_version", save), "project_save_version"); }));
        };
        auto const time_raw = [&] { raw.push_back(time_ms([&] { raw_save("Round " + std::to_string(round), 60s); })); };
        // With the default 11 rounds, the dispatcher side goes first in six rounds and raw git in
        // five.
        if (round % 2 == 0) {
            time_ours();
            time_raw();
        } else {
            time_raw();
            time_ours();
        }
    }
    std::printf("version save after editing 10 files\n");
    std::printf("  project_save_version:           %8.1f ms\n", median_ms(ours));
    std::printf("  git add -A && git commit (raw): %8.1f ms\n", median_ms(raw));
    std::printf("  ratio:                          %8.2f   (target at most 1.0)\n", median_ms(ours) / median_ms(raw));

    // Shuts the supervisor down and waits at most 10 s for it before returning.
    auto stopped = supervisor->shutdown();
    stopped.wait_for(10s);
    return 0;
}
