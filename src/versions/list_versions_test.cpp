#include "versions/list_versions.h"
#include "versions/save_version.h"
#include "versions/version_test_support.h"
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

TEST(VersionEntriesFromLog, splits_lines_into_five_fields_and_derives_the_kind_and_the_first_version)
{
    auto const entries = version_entries_from_log("h1\x1fs1\x1f"
                                                  "1709629620 +0000\x1fp1\x1fTitle \x1f with separator\r\n"
                                                  "\n"
                                                  "h2\x1fs2\x1f"
                                                  "d2\n"
                                                  "h3\x1fs3\x1f"
                                                  "d3\x1fp3 p4\x1f"
                                                  "Compiled successfully \u2014 main.tex\n"
                                                  "h4\x1fs4\x1f"
                                                  "d4\x1f\x1f"
                                                  "Auto-save");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0],
        (nlohmann::json { { "hash", "h1" }, { "shortHash", "s1" }, { "date", "2024-03-05T09:07:00+00:00" },
            { "message", "Title \x1f with separator" }, { "kind", "change" } }));
    EXPECT_EQ(entries[1]["message"], "");
    EXPECT_EQ(entries[1]["kind"], "change");
    EXPECT_FALSE(entries[1].contains("first"));
    EXPECT_EQ(entries[2]["kind"], "compile");
    EXPECT_FALSE(entries[2].contains("first"));
    EXPECT_EQ(entries[3]["kind"], "auto");
    EXPECT_EQ(entries[3]["first"], true); // No parent: the history's first version.
}

TEST(VersionDate, writes_git_s_raw_date_as_strict_iso_in_the_author_s_offset)
{
    struct Case {
        std::string_view raw;
        std::string_view expected;
    };
    Case const cases[] = {
        { "1709629620 +0000", "2024-03-05T09:07:00+00:00" },
        { "1709629620 +0130", "2024-03-05T10:37:00+01:30" },
        { "1709629620 -0930", "2024-03-04T23:37:00-09:30" }, // the day before
        { "1709164799 +0000", "2024-02-28T23:59:59+00:00" },
        { "1709164800 +0000", "2024-02-29T00:00:00+00:00" }, // leap day
        { "1735689599 +1400", "2025-01-01T13:59:59+14:00" }, // the next year
        { "0 +0000", "1970-01-01T00:00:00+00:00" },
        // Kept as they stand: not a raw date, or before the epoch in its own zone.
        { "0 -0100", "0 -0100" },
        { "2024-03-05T09:07:00Z", "2024-03-05T09:07:00Z" },
        { "1709629620 +01:30", "1709629620 +01:30" },
        { "1709629620", "1709629620" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(version_date(c.raw), c.expected) << c.raw;
}

TEST(VersionEntriesFromLog, kinds_follow_the_message)
{
    struct Case {
        std::string_view message;
        std::string_view kind;
    };
    Case const cases[] = {
        { "Compiled successfully \u2014 paper.tex", "compile" },
        { "Compile OK \u2014 paper.tex", "compile" },
        { "Compile OK", "change" },
        { "Compiled successfully - paper.tex", "change" },
        { "Auto-save", "auto" },
        { "Auto-saved version", "auto" },
        { "auto-save", "change" },
        { "Auto-saved version 2", "change" },
        { "Before restore to abcdef1", "change" },
    };
    for (auto const& c : cases) {
        auto entries = version_entries_from_log("h\x1fs\x1f"
                                                "d\x1fp\x1f"
            + std::string(c.message) + "\n");
        EXPECT_EQ(entries[0]["kind"], c.kind) << c.message;
    }
}

TEST(IsEmptyHistoryError, recognises_both_messages_in_any_case)
{
    EXPECT_TRUE(is_empty_history_error("fatal: your current branch 'master' does not have any commits yet\n", ""));
    EXPECT_TRUE(is_empty_history_error("", "FATAL: BAD DEFAULT REVISION 'HEAD'"));
    EXPECT_FALSE(is_empty_history_error("fatal: not a git repository", ""));
}

TEST(ListVersions, a_project_never_saved_lists_nothing_without_git)
{
    HistoryFixture fixture;
    GitRunner missing;
    missing.search_path = fixture.folder.make_dir("no-git").string();
    auto listed = list_versions(fixture.root_text, fixture.base_dir, 0, missing);
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_EQ(listed.value(), nlohmann::json::array());

    fs::create_directories(history_dir_for_root(fixture.base_dir, fixture.root_text));
    EXPECT_EQ(list_versions(fixture.root_text, fixture.base_dir, 0, missing).value(), nlohmann::json::array());
}

TEST(ListVersions, a_history_without_commits_lists_nothing)
{
    HistoryFixture fixture;
    auto const history = history_dir_for_root(fixture.base_dir, fixture.root_text);
    fs::create_directories(history);
    ASSERT_TRUE(run_git_checked(fixture.root_text, history, { "init" }, fixture.git));
    auto listed = list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git);
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_EQ(listed.value(), nlohmann::json::array());
}

TEST(ListVersions, lists_the_newest_fifty_newest_first)
{
    HistoryFixture fixture;
    fixture.folder.make_file("paper/main.tex", "0");
    ASSERT_TRUE(save_version(fixture.root_text, "v1", fixture.base_dir, fixture.git));
    auto const history = history_dir_for_root(fixture.base_dir, fixture.root_text);
    for (int i = 2; i <= 51; ++i) // Empty commits: one git run each instead of a whole save.
        ASSERT_TRUE(run_git_checked(fixture.root_text, history,
            { "-c", "user.name=T", "-c", "user.email=t@t.invalid", "commit", "--allow-empty", "-m",
                "v" + std::to_string(i) },
            fixture.git));
    auto listed = list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->size(), 50u);
    EXPECT_EQ(listed.value()[0]["message"], "v51");
    EXPECT_EQ(listed.value()[49]["message"], "v2");
    EXPECT_FALSE(listed.value()[49].contains("first"));
    EXPECT_EQ(list_versions(fixture.root_text, fixture.base_dir, 1, fixture.git)->size(), 1u);
    auto const all = list_versions(fixture.root_text, fixture.base_dir, 60, fixture.git);
    ASSERT_EQ(all->size(), 51u);
    EXPECT_EQ(all.value()[50]["first"], true);
}

TEST(ListVersions, failures_give_git_s_standard_error_or_a_fixed_text)
{
    HistoryFixture fixture;
    fixture.folder.make_file(
        "data/history/" + history_dir_for_root(fixture.base_dir, fixture.root_text).filename().string() + "/HEAD");
    struct Case {
        std::string script;
        std::string_view expected;
    };
    Case const cases[] = {
        { "echo ' fatal: broken ' >&2; exit 128\n", "fatal: broken" },
        { "echo 'on stdout'; exit 1\n", "git log failed" },
    };
    for (auto const& c : cases) {
        auto runner = fake_git(fixture.folder.path() / "bin", c.script);
        EXPECT_EQ(list_versions(fixture.root_text, fixture.base_dir, 0, runner).error().text, c.expected);
    }
    GitRunner missing;
    missing.search_path = fixture.folder.make_dir("no-git").string();
    EXPECT_EQ(list_versions(fixture.root_text, fixture.base_dir, 0, missing).error().text,
        "git is not installed — version snapshots need git");
}
