#include "host/fake/fake_host.h"
#include "versions/history_store.h"
#include "versions/version_test_support.h"
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace fenk;
namespace fs = std::filesystem;

TEST(HistoryStore, history_folder_is_the_sha256_prefix_of_the_root_text_as_given)
{
    fs::path const base = "/data/history";
    // SHA-256 of "abc" begins ba7816bf8f01cfea414140de.
    EXPECT_EQ(history_dir_for_root(base, "abc"), base / "ba7816bf8f01cfea414140de");
    EXPECT_NE(history_dir_for_root(base, "/home/a/Paper"), history_dir_for_root(base, "/home/a/paper"));
    EXPECT_NE(history_dir_for_root(base, "/home/a/paper"), history_dir_for_root(base, "/home/a/paper/"));
    // "é" as its two UTF-8 bytes.
    EXPECT_EQ(history_dir_for_root(base, "\xC3\xA9").filename(), "4a99557e4033c3539de2eb65");
}

TEST(HistoryStore, base_folder_lies_in_the_application_data_folder)
{
    FakeHost unknown;
    EXPECT_TRUE(history_base_dir(unknown).error().text.starts_with("cannot resolve app data dir: "));
    FakeHost host(AppPaths { .data_dir = "/data" });
    EXPECT_EQ(history_base_dir(host).value(), fs::path("/data/history"));
}

TEST(HistoryStore, a_history_exists_once_its_folder_holds_head)
{
    TestFolder folder;
    EXPECT_FALSE(history_exists(folder.path() / "missing"));
    EXPECT_FALSE(history_exists(folder.make_dir("empty")));
    folder.make_file("made/HEAD", "ref: refs/heads/master\n");
    EXPECT_TRUE(history_exists(folder.path() / "made"));
}

TEST(GitRunner, gives_git_dir_and_work_tree_first_and_runs_in_the_root_without_translation)
{
    HistoryFixture fixture;
    auto runner = fake_git(fixture.folder.path() / "bin", "printf '%s|' \"$@\"; pwd; echo \"$LC_ALL $LANGUAGE\"\n");
    auto output = run_git(fixture.root_text, fixture.base_dir / "h", { "log", "a b" }, runner);
    EXPECT_EQ(output.code, 0);
    EXPECT_EQ(output.stdout_text,
        "--git-dir|" + (fixture.base_dir / "h").string() + "|--work-tree|" + fixture.root_text + "|log|a b|"
            + fixture.root_text + "\nC C\n");
}

TEST(GitRunner, checked_runs_map_failures_to_git_s_own_words)
{
    struct Case {
        std::string script;
        std::vector<std::string> arguments;
        Result<std::string> expected;
    };
    Case const cases[] = {
        { "echo 'done'\n", { "add" }, std::string("done\n") },
        { "printf 'x\\377y'\n", { "show" }, std::string("x\xEF\xBF\xBDy") },
        { "exit 1\n", { "diff", "--cached" }, Error { "git diff failed" } },
        { "exit 1\n", {}, Error { "git  failed" } },
        { "echo '  \t' >&2; echo ' from stdout '; exit 1\n", { "log" }, Error { "from stdout" } },
        { "echo ' fatal: bad object ' >&2; echo 'ignored'; exit 128\n", { "show" }, Error { "fatal: bad object" } },
        { "kill -9 $$\n", { "show" }, Error { "git show failed" } },
    };
    TestFolder folder;
    for (auto const& c : cases) {
        auto runner = fake_git(folder.path() / "bin", c.script);
        auto result = run_git_checked(folder.path().string(), folder.path() / "h", c.arguments, runner);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.script;
        if (result)
            EXPECT_EQ(result.value(), c.expected.value());
        else
            EXPECT_EQ(result.error().text, c.expected.error().text);
    }
}

TEST(GitRunner, a_missing_git_is_reported_as_not_installed)
{
    TestFolder folder;
    GitRunner runner;
    runner.search_path = folder.make_dir("empty").string();
    auto output = run_git(folder.path().string(), folder.path() / "h", { "log" }, runner);
    EXPECT_TRUE(output.not_found);
    EXPECT_FALSE(output.code);
    EXPECT_EQ(run_git_checked(folder.path().string(), folder.path() / "h", { "log" }, runner).error().text,
        "git is not installed — version snapshots need git");
}

// Gone, or a zombie left for whoever adopted it.
static bool ended(pid_t pid)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        auto const stat = read_text("/proc/" + std::to_string(pid) + "/stat");
        auto const state = stat.rfind(") ");
        if (stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z'))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(GitRunner, a_hanging_git_is_killed_with_everything_it_started)
{
    TestFolder folder;
    auto const pid_file = folder.path() / "grandchild.pid";
    auto runner
        = fake_git(folder.path() / "bin", "sleep 30 & echo $! > '" + pid_file.string() + "'; echo partial; wait\n");
    runner.timeout = std::chrono::seconds(2); // Time for a busy machine to start it and let it note its child.
    auto output = run_git(folder.path().string(), folder.path() / "h", { "log" }, runner);
    EXPECT_EQ(output.stderr_text, "git timed out");
    EXPECT_EQ(output.stdout_text, "");
    EXPECT_FALSE(output.code);
    EXPECT_FALSE(output.not_found);
    EXPECT_EQ(
        run_git_checked(folder.path().string(), folder.path() / "h", { "log" }, runner).error().text, "git timed out");

    EXPECT_TRUE(ended(std::stoi(read_text(pid_file))));
}

TEST(VersionPaths, version_paths_drop_leading_slashes_and_refuse_parent_steps)
{
    struct Case {
        std::string_view path;
        std::optional<std::string_view> expected;
    };
    Case const cases[] = {
        { "/chapters/intro.tex", "chapters/intro.tex" },
        { "///a//./b.tex", "a//./b.tex" },
        { "a/..b.tex", "a/..b.tex" },
        { "a\\..\\b.tex", "a\\..\\b.tex" },
        { "", std::nullopt },
        { "///", std::nullopt },
        { "a/../b.tex", std::nullopt },
        { "..", std::nullopt },
        { "a/..", std::nullopt },
    };
    for (auto const& c : cases) {
        auto result = checked_version_path(c.path);
        if (c.expected)
            EXPECT_EQ(result.value(), *c.expected) << c.path;
        else
            EXPECT_EQ(result.error().text, "invalid file path") << c.path;
    }
}

TEST(VersionPaths, restore_paths_stay_relative_and_inside_the_root)
{
    EXPECT_EQ(checked_restore_path("/p/root", "sub/new.tex").value(), fs::path("/p/root/sub/new.tex"));
    EXPECT_EQ(checked_restore_path("/p/root", "a..b/..c").value(), fs::path("/p/root/a..b/..c"));
    std::string_view const refused[]
        = { "", "/etc/passwd", "a/../../x", "..", "a\\..\\x", std::string_view("a\0b", 3) };
    for (auto path : refused)
        EXPECT_EQ(checked_restore_path("/p/root", path).error().text, "unsafe restore path") << path;
}
