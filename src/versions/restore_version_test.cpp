#include "base/child_process.h"
#include "versions/list_versions.h"
#include "versions/restore_version.h"
#include "versions/save_version.h"
#include "versions/version_contents.h"
#include "versions/version_lock.h"
#include "versions/version_test_support.h"
#include <gtest/gtest.h>
#include <mutex>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

struct RestoreFixture : HistoryFixture {
    std::string save(std::string const& label)
    {
        auto saved = save_version(root_text, label, base_dir, git);
        EXPECT_TRUE(saved) << saved.error().text;
        return saved ? saved.value()["version"]["hash"].get<std::string>() : std::string();
    }
    Result<nlohmann::json> restore(std::string const& hash) { return restore_version(root_text, base_dir, hash, git); }
    std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        auto const listed = list_versions(root_text, base_dir, 0, git);
        for (auto const& entry : listed.value())
            out.push_back(entry["message"]);
        return out;
    }
    fs::path file(std::string const& relative) { return folder.make_file("paper/" + relative, relative); }
};

}

TEST(RestoreVersion, writes_back_the_version_deletes_what_was_added_and_leaves_excluded_files)
{
    RestoreFixture fixture;
    fixture.folder.make_file("paper/main.tex", "one");
    fixture.folder.make_file("paper/keep.pdf", "pdf one");
    auto const first = fixture.save("one");
    fixture.folder.make_file("paper/main.tex", "two");
    fixture.folder.make_file("paper/keep.pdf", "pdf two");
    for (auto const* added : { "new.tex", "figures/a.png", "figures/deep/b.png", "notes/n.md", "extra.pdf" })
        fixture.file(added);
    fixture.file("notes/out/keep.log"); // excluded: keeps its folder
    fixture.save("two");
    fixture.folder.make_file("paper/main.tex", "unsaved");

    auto restored = fixture.restore(first.substr(0, 9));
    ASSERT_TRUE(restored) << restored.error().text;
    auto const short_hash = first.substr(0, 7);
    EXPECT_EQ(fixture.messages(),
        (std::vector<std::string> { "Restored " + short_hash, "Before restore to " + short_hash, "two", "one" }));
    EXPECT_EQ(restored.value()["version"]["message"], "Restored " + short_hash);
    EXPECT_EQ(restored.value()["filesChanged"], 5);

    EXPECT_EQ(read_text(fixture.root / "main.tex"), "one");
    for (auto const* gone : { "new.tex", "figures", "notes/n.md" })
        EXPECT_FALSE(fs::exists(fixture.root / gone)) << gone;
    EXPECT_EQ(read_text(fixture.root / "keep.pdf"), "pdf two");
    EXPECT_TRUE(fs::exists(fixture.root / "extra.pdf"));
    EXPECT_TRUE(fs::exists(fixture.root / "notes/out/keep.log"));

    auto before
        = list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git).value()[1]["hash"].get<std::string>();
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, before, "main.tex", fixture.git).value(), "unsaved");
}

TEST(RestoreVersion, removes_only_the_folders_it_emptied_that_came_after_the_version)
{
    RestoreFixture fixture;
    fixture.file("main.tex");
    fs::create_directories(fixture.root / "notes");
    fs::create_directories(fixture.root / "drafts/old");
    auto const first = fixture.save("one");
    fixture.file("notes/n.tex");
    fixture.file("chapters/extra/c.tex");
    fs::remove_all(fixture.root / "drafts");
    fixture.save("two");

    ASSERT_TRUE(fixture.restore(first));
    EXPECT_TRUE(fs::is_directory(fixture.root / "notes")) << "empty before the version: the user's own";
    EXPECT_TRUE(fs::is_empty(fixture.root / "notes"));
    EXPECT_FALSE(fs::exists(fixture.root / "chapters"));
    EXPECT_TRUE(fs::is_directory(fixture.root / "drafts/old")) << "the version's empty folders come back";
}

TEST(RestoreVersion, keeps_emptied_folders_when_the_version_did_not_record_its_own)
{
    RestoreFixture fixture;
    fixture.file("main.tex");
    // A history begun before versions recorded their empty folders.
    auto const history_dir = history_dir_for_root(fixture.base_dir, fixture.root_text);
    fs::create_directories(history_dir);
    for (std::vector<std::string> arguments : { std::vector<std::string> { "init" }, { "add", "-A" },
             { "-c", "user.name=Fenk", "-c", "user.email=v@fenk.invalid", "commit", "-m", "saved long ago" } })
        ASSERT_TRUE(run_git_checked(fixture.root_text, history_dir, arguments, fixture.git));
    auto const old = list_versions(fixture.root_text, fixture.base_dir, 1, fixture.git).value()[0]["hash"];
    fixture.file("figures/plot.tex");
    fixture.save("two");

    ASSERT_TRUE(fixture.restore(old.get<std::string>()));
    EXPECT_FALSE(fs::exists(fixture.root / "figures/plot.tex"));
    EXPECT_TRUE(fs::is_directory(fixture.root / "figures"));
}

TEST(RestoreVersion, finds_the_empty_folders_a_version_kept_from_an_earlier_one)
{
    RestoreFixture fixture;
    fixture.file("main.tex");
    fs::create_directories(fixture.root / "drafts/old");
    fixture.save("one");
    fixture.folder.make_file("paper/main.tex", "two");
    auto const second = fixture.save("two");
    auto const history_dir = history_dir_for_root(fixture.base_dir, fixture.root_text);
    auto const message = [&](std::string const& hash) {
        return run_git_checked(fixture.root_text, history_dir, { "show", "-s", "--format=%B", hash }, fixture.git).value();
    };
    EXPECT_EQ(message(second), "two\n\n") << "the same empty folders are not recorded again";
    fs::remove_all(fixture.root / "drafts");
    fixture.file("notes/n.tex");
    auto const third = fixture.save("three");
    EXPECT_EQ(message(third), "three\n\nEmpty folders: none\n\n");

    ASSERT_TRUE(fixture.restore(second));
    EXPECT_TRUE(fs::is_directory(fixture.root / "drafts/old")) << "recorded by the version before it";
    EXPECT_FALSE(fs::exists(fixture.root / "notes"));
}

TEST(RestoreVersion, restoring_the_newest_version_of_a_clean_project_records_nothing)
{
    RestoreFixture fixture;
    fixture.file("main.tex");
    auto const newest = fixture.save("only");
    auto restored = fixture.restore(newest);
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(restored.value()["version"]["hash"], newest);
    EXPECT_EQ(restored.value()["filesChanged"], 0);
    EXPECT_EQ(fixture.messages(), std::vector<std::string> { "only" });
}

TEST(RestoreVersion, deletes_files_renamed_since_the_version)
{
    RestoreFixture fixture;
    fixture.file("chapter.tex");
    auto const first = fixture.save("one");
    fs::rename(fixture.root / "chapter.tex", fixture.root / "introduction.tex");
    fixture.save("renamed");

    ASSERT_TRUE(fixture.restore(first));
    EXPECT_TRUE(fs::exists(fixture.root / "chapter.tex"));
    EXPECT_FALSE(fs::exists(fixture.root / "introduction.tex"));
}

TEST(RestoreVersion, deletes_added_files_whatever_their_names)
{
    RestoreFixture fixture;
    fixture.file("main.tex");
    auto const first = fixture.save("one");
    std::string const names[] = { "na\xC3\xAFve.tex", " leading blank.tex", "trailing blank.tex ", "quote\"d.tex",
        "tab\tand\\back.tex", "line\nfeed.tex" };
    for (auto const& name : names)
        fixture.file(name);
    fixture.save("odd names");

    ASSERT_TRUE(fixture.restore(first));
    for (auto const& name : names)
        EXPECT_FALSE(fs::exists(fixture.root / name)) << name;
    EXPECT_TRUE(fs::exists(fixture.root / "main.tex"));
}

TEST(RestoreVersion, keeps_a_folder_it_wrote_back_where_a_file_of_that_name_was_added)
{
    RestoreFixture fixture;
    fixture.file("fig/a.png");
    auto const first = fixture.save("fig is a folder");
    fs::remove_all(fixture.root / "fig");
    fixture.file("fig");
    fixture.save("fig is a file");

    auto restored = fixture.restore(first);
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(read_text(fixture.root / "fig/a.png"), "fig/a.png");
    auto const hash = restored.value()["version"]["hash"].get<std::string>();
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, hash, "fig/a.png", fixture.git).value(), "fig/a.png");
}

TEST(RestoreVersion, keeps_the_ignored_files_it_overwrites_in_the_before_restore_version)
{
    RestoreFixture fixture;
    fixture.folder.make_file("paper/data.txt", "version one");
    fixture.folder.make_file("paper/logs/run.txt", "version one");
    fixture.folder.make_file("paper/lit*.txt", "version one");
    auto const first = fixture.save("one");
    for (auto const* gone : { "data.txt", "logs", "lit*.txt" })
        fs::remove_all(fixture.root / gone);
    fixture.folder.make_file("paper/.gitignore", "data.txt\nlogs/\nlit*.txt\n");
    fixture.save("ignored");
    fixture.folder.make_file("paper/data.txt", "the user's text");
    fixture.folder.make_file("paper/logs/run.txt", "the user's log");
    fixture.folder.make_file("paper/logs/other.txt", "not in the version");
    fixture.folder.make_file("paper/literature.txt", "matches the pattern, not the name");

    auto restored = fixture.restore(first);
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(read_text(fixture.root / "data.txt"), "version one");
    EXPECT_EQ(read_text(fixture.root / "logs/run.txt"), "version one");
    auto const short_hash = first.substr(0, 7);
    EXPECT_EQ(fixture.messages(),
        (std::vector<std::string> { "Restored " + short_hash, "Before restore to " + short_hash, "ignored", "one" }));
    auto const before
        = list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git).value()[1]["hash"].get<std::string>();
    EXPECT_EQ(
        version_file(fixture.root_text, fixture.base_dir, before, "data.txt", fixture.git).value(), "the user's text");
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, before, "logs/run.txt", fixture.git).value(),
        "the user's log");
    EXPECT_FALSE(version_file(fixture.root_text, fixture.base_dir, before, "logs/other.txt", fixture.git));
    EXPECT_FALSE(version_file(fixture.root_text, fixture.base_dir, before, "literature.txt", fixture.git));
}

TEST(RestoreVersion, leaves_a_nested_repository_in_place)
{
    RestoreFixture fixture;
    fixture.file("main.tex");
    auto const first = fixture.save("one");
    auto const nested = fixture.folder.make_dir("paper/vendor/lib");
    fixture.file("vendor/lib/code.c");
    auto const nested_git = nested / ".git";
    ASSERT_TRUE(run_git_checked(nested.string(), nested_git, { "init" }, fixture.git));
    ASSERT_TRUE(run_git_checked(nested.string(), nested_git, { "add", "code.c" }, fixture.git));
    ASSERT_TRUE(run_git_checked(nested.string(), nested_git,
        { "-c", "user.name=T", "-c", "user.email=t@t.invalid", "commit", "-m", "own work" }, fixture.git));
    fixture.save("with vendor");

    ASSERT_TRUE(fixture.restore(first));
    EXPECT_TRUE(fs::exists(nested / "code.c"));
    EXPECT_TRUE(fs::exists(nested_git / "HEAD"));
}

TEST(RestoreVersion, never_deletes_through_a_link_that_leads_outside_the_project)
{
    RestoreFixture fixture;
    auto const outside = fixture.folder.make_dir("outside");
    fixture.folder.make_file("outside/x.tex", "not the project's");
    fixture.file("main.tex");
    fs::create_directory_symlink(outside, fixture.root / "sub");
    auto const first = fixture.save("sub is a link");
    fs::remove(fixture.root / "sub");
    fixture.file("sub/x.tex");
    fs::create_directory_symlink(outside, fixture.root / "shortcut");
    fixture.save("sub is a folder");

    // Writing the version back turns sub into the link again; its listed file must not be followed.
    ASSERT_TRUE(fixture.restore(first));
    EXPECT_TRUE(fs::is_symlink(fixture.root / "sub"));
    EXPECT_EQ(read_text(outside / "x.tex"), "not the project's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(fixture.root / "shortcut")));
}

TEST(RestoreVersion, fails_when_the_root_cannot_be_resolved_after_writing_back)
{
    RestoreFixture fixture;
    fixture.file("main.tex");
    auto const first = fixture.save("one");
    fixture.file("added.tex");
    fixture.save("two");

    // The folder goes away right after the checkout.
    auto const git = find_program("git", std::getenv("PATH")).value();
    auto const away = fixture.folder.path() / "away";
    fixture.git = fake_git(fixture.folder.path() / "bin",
        "'" + git.string()
            + "' \"$@\"; status=$?\n"
              "case \" $* \" in *\" checkout \"*) mv '"
            + fixture.root_text + "' '" + away.string()
            + "' ;; esac\n"
              "exit $status\n");

    auto restored = fixture.restore(first);
    if (fs::exists(away))
        fs::rename(away, fixture.root);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().text, "cannot resolve project root: No such file or directory (os error 2)");
    EXPECT_TRUE(fs::exists(fixture.root / "added.tex"));
}

TEST(RestoreVersion, refuses_bad_hashes_at_once_and_projects_without_history)
{
    RestoreFixture fixture;
    {
        std::lock_guard busy(VERSION_LOCK); // Another restore is running.
        for (std::string_view hash : { "abc", "HEAD~1", "abcdefg" })
            EXPECT_EQ(restore_version(fixture.root_text, fixture.base_dir, std::string(hash), fixture.git).error().text,
                "invalid version hash");
    }
    EXPECT_EQ(fixture.restore("abcdef0").error().text, "no version history for this folder");
}

TEST(RemoveAddedEntry, removes_only_what_lies_inside_the_root)
{
    TestFolder folder;
    auto const root = fs::canonical(folder.make_dir("root"));
    folder.make_file("elsewhere/kept.txt", "x");
    fs::create_directory_symlink(folder.path() / "elsewhere", root / "link");
    folder.make_file("root/.hidden/repo/.git/HEAD", "ref");

    auto const had_none = [](fs::path const&) { return false; };
    remove_added_entry(root, root / "link/kept.txt", had_none);
    EXPECT_TRUE(fs::exists(folder.path() / "elsewhere/kept.txt"));
    remove_added_entry(root, root / "missing/file.txt", had_none);
    remove_added_entry(root, root / ".hidden", had_none);
    EXPECT_TRUE(fs::exists(root / ".hidden/repo/.git/HEAD"));
    remove_added_entry(root, root / "link", had_none);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
    EXPECT_TRUE(fs::exists(folder.path() / "elsewhere/kept.txt"));
    EXPECT_TRUE(fs::exists(root));
}
