/*
 * Tests the command layer over a real git history. Each CommandFixture registers its project
 * root's canonical path as open and gives a FakeHost that records emitted events. The tests check
 * four things: every command rejects an unopened root and a host without a data folder before
 * touching git, the root text as sent picks the history, the contents commands return texts, and
 * only a successful restore emits project:changed. A further test checks that VERSION_LOCK runs
 * saves one at a time without holding up a list.
 */
#include "base/child_process.h"
#include "host/fake/fake_host.h"
#include "project/project_roots.h"
#include "versions/version_commands.h"
#include "versions/version_lock.h"
#include "versions/version_test_support.h"
#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

struct CommandFixture : HistoryFixture {
    ProjectRoots roots { data_dir / "project-roots.json" };
    FakeHost host { AppPaths { .data_dir = data_dir } };
    // Remembering the canonical path is what lets require_open_root accept the fixture's root
    // text.
    CommandFixture() { roots.remember(fs::canonical(root)); }
};

}

TEST(VersionCommands, every_command_checks_the_root_then_the_data_folder_first)
{
    CommandFixture fixture;
    FakeHost no_data_dir;
    using Body = std::function<Result<nlohmann::json>(std::string const&, Host&)>;
    // One body per command, each taking the root and host so both failure paths run through the
    // same call.
    Body const bodies[] = {
        [&](auto const& root, Host& host) {
            return project_save_version(fixture.roots, host, root, std::nullopt, fixture.git);
        },
        [&](auto const& root, Host& host) { return project_list_versions(fixture.roots, host, root, fixture.git); },
        [&](auto const& root, Host& host) { return project_version_diff(fixture.roots, host, root, "x", fixture.git); },
        [&](auto const& root, Host& host) {
            return project_version_file(fixture.roots, host, root, "x", "", fixture.git);
        },
        [&](auto const& root, Host& host) {
            return project_version_file_before(fixture.roots, host, root, "x", "", fixture.git);
        },
        [&](auto const& root, Host& host) {
            return project_restore_version(fixture.roots, host, root, "x", fixture.git);
        },
    };
    for (auto const& body : bodies) {
        // A folder inside the open root is not itself an open root.
        EXPECT_EQ(body((fixture.root / "inner").string(), fixture.host).error().text, "project root is not open");
        // With the root accepted, a host without a data folder fails next, with the system's
        // reason after the prefix.
        EXPECT_TRUE(body(fixture.root_text, no_data_dir).error().text.starts_with("cannot resolve app data dir: "));
    }
    // Every call failed before doing any work, so nothing was emitted.
    EXPECT_TRUE(fixture.host.events().empty());
}

TEST(VersionCommands, save_and_list_work_on_the_root_text_as_given)
{
    CommandFixture fixture;
    fixture.folder.make_file("paper/main.tex", "a");
    // A project never saved lists as an empty array, not an error.
    EXPECT_EQ(project_list_versions(fixture.roots, fixture.host, fixture.root_text, fixture.git).value(),
        nlohmann::json::array());

    auto saved = project_save_version(fixture.roots, fixture.host, fixture.root_text, std::nullopt, fixture.git);
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(saved.value()["filesChanged"], 1);
    std::string const message = saved.value()["version"]["message"];
    EXPECT_TRUE(std::regex_match(message, std::regex("Version \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}"))) << message;
    EXPECT_EQ(project_list_versions(fixture.roots, fixture.host, fixture.root_text, fixture.git).value(),
        nlohmann::json::array({ saved.value()["version"] }));
    // A label alone does not make the default Refuse mode save an unchanged tree.
    EXPECT_EQ(project_save_version(fixture.roots, fixture.host, fixture.root_text, "again", fixture.git).error().text,
        "No changes since the last version");

    // Another spelling of the same open folder passes the check but names a history of its own.
    EXPECT_EQ(project_list_versions(fixture.roots, fixture.host, fixture.root_text + "/", fixture.git).value(),
        nlohmann::json::array());
    EXPECT_TRUE(fixture.host.events().empty()) << "saving sends no event";
}

TEST(VersionCommands, contents_commands_answer_texts)
{
    CommandFixture fixture;
    fixture.folder.make_file("paper/main.tex", "a\n");
    auto hash = project_save_version(fixture.roots, fixture.host, fixture.root_text, "one", fixture.git)
                    .value()["version"]["hash"]
                    .get<std::string>();
    // A leading slash on the path still finds main.tex.
    EXPECT_EQ(
        project_version_file(fixture.roots, fixture.host, fixture.root_text, hash, "/main.tex", fixture.git).value(),
        "a\n");
    // The first version has nothing before it, so the earlier file is the empty text.
    EXPECT_EQ(project_version_file_before(fixture.roots, fixture.host, fixture.root_text, hash, "main.tex", fixture.git)
                  .value(),
        "");
    // The diff starts with git's per-file statistics line for the one added line.
    EXPECT_TRUE(project_version_diff(fixture.roots, fixture.host, fixture.root_text, hash, fixture.git)
                    ->get<std::string>()
                    .starts_with(" main.tex | 1 +\n"));
}

TEST(VersionCommands, restore_tells_every_view_that_the_project_changed)
{
    CommandFixture fixture;
    fixture.folder.make_file("paper/main.tex", "one");
    auto first = project_save_version(fixture.roots, fixture.host, fixture.root_text, "one", fixture.git)
                     .value()["version"]["hash"]
                     .get<std::string>();
    fixture.folder.make_file("paper/main.tex", "two");

    // This hash names no version in the history, so the restore fails.
    EXPECT_FALSE(project_restore_version(fixture.roots, fixture.host, fixture.root_text, "0000000", fixture.git));
    EXPECT_TRUE(fixture.host.events().empty()) << "a failed restore sends nothing";

    auto restored = project_restore_version(fixture.roots, fixture.host, fixture.root_text, first, fixture.git);
    ASSERT_TRUE(restored) << restored.error().text;
    // The file is back to the first version's text.
    EXPECT_EQ(read_text(fixture.root / "main.tex"), "one");
    auto const events = fixture.host.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "project:changed");
    // The payload carries the root text as given, the reason and an empty path list.
    EXPECT_EQ(events[0].payload,
        (nlohmann::json {
            { "root", fixture.root_text }, { "reason", "version-restore" }, { "paths", nlohmann::json::array() } }));
}

TEST(VersionCommands, saves_of_two_projects_run_one_after_the_other_while_lists_do_not_wait)
{
    CommandFixture fixture;
    auto const other = fixture.folder.make_dir("other");
    // A second open project, so two saves under different histories compete for the one lock.
    fixture.roots.remember(fs::canonical(other));
    fixture.folder.make_file("paper/main.tex", "a");
    fixture.folder.make_file("other/main.tex", "b");

    // A git that notes which project each run works on, around the real one.
    char const* path = std::getenv("PATH");
    auto const real_git = find_program("git", path ? path : "");
    ASSERT_TRUE(real_git);
    auto const log = fixture.folder.path() / "runs.log";
    // The wrapper logs begin and end around each real git run, keyed by its fourth argument, which
    // the checks below match against each project's root.
    auto runner = fake_git(fixture.folder.path() / "bin",
        "echo \"begin $4\" >> '" + log.string() + "'\n'" + real_git->string() + "' \"$@\"\nrc=$?\necho \"end $4\" >> '"
            + log.string() + "'\nexit $rc\n");
    // The wrapped runs get the same extra environment as the fixture's own git.
    runner.extra_environment = fixture.git.extra_environment;

    std::future<Result<nlohmann::json>> saves[2];
    {
        // Holding the lock here keeps both saves waiting; polling waiting() ensures the first save
        // is queued before the second is started.
        std::lock_guard busy(VERSION_LOCK);
        saves[0] = std::async(std::launch::async,
            [&] { return project_save_version(fixture.roots, fixture.host, fixture.root_text, "first", runner); });
        while (VERSION_LOCK.waiting() != 1)
            std::this_thread::yield();
        saves[1] = std::async(std::launch::async,
            [&] { return project_save_version(fixture.roots, fixture.host, other.string(), "second", runner); });
        while (VERSION_LOCK.waiting() != 2)
            std::this_thread::yield();

        // A list started while both saves wait must still finish, and it sees no version because
        // neither save has run.
        auto listing = std::async(std::launch::async,
            [&] { return project_list_versions(fixture.roots, fixture.host, fixture.root_text, fixture.git); });
        ASSERT_EQ(listing.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        EXPECT_EQ(listing.get().value(), nlohmann::json::array());
    }
    // Leaving the block released the lock, so both saves can now complete.
    for (auto& save : saves)
        EXPECT_TRUE(save.get());

    std::vector<std::string> lines;
    std::istringstream runs(read_text(log));
    for (std::string line; std::getline(runs, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    // Every run of the first project ends before any run of the second begins.
    auto const first_of_other = std::find(lines.begin(), lines.end(), "begin " + other.string());
    ASSERT_NE(first_of_other, lines.end());
    EXPECT_EQ(std::count(first_of_other, lines.end(), "end " + fixture.root_text), 0);
    // Equal begin and end counts before that point show none of the first project's runs was still
    // open; the test expects the lock to serve waiters in the order they arrived.
    EXPECT_EQ(std::count(lines.begin(), first_of_other, "begin " + fixture.root_text),
        std::count(lines.begin(), first_of_other, "end " + fixture.root_text));
}
