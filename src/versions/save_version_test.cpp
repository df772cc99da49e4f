/*
 * Exercises saving versions end to end against real git, with each test building its project
 * folder and history through HistoryFixture. The exclusion list is checked three ways, and all
 * must agree with what git actually stages: its pathspec form, its exclude-file form and
 * is_history_excluded. Later tests cover several cases. One is the first save. Others are
 * refusing, or saving a label, when nothing changed, and blank labels. Others are failures
 * creating the history, the user's own git configuration and environment, and a git killed
 * mid-save. The last ones are rename counting and how a save reads back the version it committed.
 */
#include "base/child_process.h"
#include "lib/test_support/scoped_environment.h"
#include "versions/history_excludes.h"
#include "versions/list_versions.h"
#include "versions/save_version.h"
#include "versions/version_contents.h"
#include "versions/version_test_support.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>

using namespace fenk;
namespace fs = std::filesystem;

TEST(HistoryPathspec, covers_the_work_tree_then_excludes_each_pattern_in_order)
{
    auto const pathspec = history_pathspec();
    // The count and the fixed positions pin the order: the work tree itself first, then one
    // exclude entry per pattern, ending with the temporary-file pattern.
    ASSERT_EQ(pathspec.size(), 52u);
    EXPECT_EQ(pathspec.front(), ".");
    EXPECT_EQ(pathspec[1], ":(exclude).git");
    EXPECT_EQ(pathspec[15], ":(exclude)out");
    EXPECT_EQ(pathspec[49], ":(exclude)**/*.pdf");
    EXPECT_EQ(pathspec.back(), ":(exclude)**/.fenk-tmp-*");
}

TEST(HistoryExcludeFile, git_stages_the_same_paths_with_it_as_with_the_pathspec)
{
    HistoryFixture fixture;
    // Every name is made in every folder, so each pattern is tried at the top, nested, inside
    // excluded folders and inside longer names such as a.aux.tex, out.tex and build.tex.
    for (auto const* folder : { "", "sub/", "dist/", "sub/dist/", "out/", "sub/out/x/", ".venv/", "sub/.venv/",
             "sub/.env.d/", ".env.d/", "build/", "sub/build/", "node_modules/" })
        for (auto const* name : { "a.tex", "a.aux", "a.aux.tex", "b.synctex.gz", ".env", ".env.local", ".envrc",
                 ".fenk-tmp-1", "out.tex", "build.tex", "p.pdf", "node_modules/m.js", "__pycache__/c.pyc" })
            fixture.folder.make_file("paper/" + std::string(folder) + name, "x");
    auto const history = history_dir_for_root(fixture.base_dir, fixture.root_text);
    fs::create_directories(history);
    // git init inside the history folder makes the repository that the staging runs below use.
    ASSERT_TRUE(run_git_checked(fixture.root_text, history, { "init" }, fixture.git));
    // git refuses a pathspec that names a path the exclude file ignores, so each way runs without the other.
    auto const exclude_file = history / "info" / "exclude";
    // Returns git's dry-run listing of what add -A would stage. One way writes the exclude file
    // into the history's info folder; the other removes it and passes the pathspec after --. A
    // failed run is recorded and yields an empty string.
    auto const staged_by = [&](bool with_file) {
        std::vector<std::string> arguments { "add", "-A", "--dry-run" };
        if (with_file) {
            std::ofstream(exclude_file, std::ios::binary | std::ios::trunc) << history_exclude_file();
        } else {
            fs::remove(exclude_file);
            auto const pathspec = history_pathspec();
            arguments.push_back("--");
            arguments.insert(arguments.end(), pathspec.begin(), pathspec.end());
        }
        auto staged = run_git_checked(fixture.root_text, history, arguments, fixture.git);
        EXPECT_TRUE(staged) << staged.error().text;
        return staged ? staged.value() : std::string();
    };
    // Staging by the exclude file must still take a nested .tex and drop every name ending in
    // .aux, so the comparison cannot pass with both ways staging nothing.
    auto const file_added = [&] {
        auto added = staged_by(true);
        EXPECT_NE(added.find("add 'sub/a.tex'"), std::string::npos) << added;
        EXPECT_EQ(added.find(".aux'"), std::string::npos) << added;
        return added;
    };

    // Nothing is tracked yet, so this first comparison is about how each way treats new files.
    auto const by_pathspec = staged_by(false);
    EXPECT_EQ(file_added(), by_pathspec) << "new files";
    // Our own reading of the pathspec agrees with git's on every path.
    for (auto const& entry : fs::recursive_directory_iterator(fixture.root)) {
        auto const path = entry.path().lexically_relative(fixture.root).string();
        // A regular file counts as excluded exactly when git's dry run has no add line for it;
        // directories are skipped because git lists only files.
        if (entry.is_regular_file()) {
            EXPECT_EQ(is_history_excluded(path), by_pathspec.find("add '" + path + "'\n") == std::string::npos) << path;
        }
    }
    // Staging for real, with the exclude file left by the last call, makes the included files
    // tracked, so the next comparisons cover modifications and then deletions.
    ASSERT_TRUE(run_git_checked(fixture.root_text, history, { "add", "-A" }, fixture.git));
    for (auto const& entry : fs::recursive_directory_iterator(fixture.root))
        if (entry.is_regular_file())
            std::ofstream(entry.path(), std::ios::app) << "edited";
    EXPECT_EQ(staged_by(true), staged_by(false)) << "edited files";
    // Removing everything under the root turns each tracked path into a deletion, which both ways
    // must report alike.
    for (auto const& entry : fs::directory_iterator(fixture.root))
        fs::remove_all(entry.path());
    EXPECT_EQ(staged_by(true), staged_by(false)) << "deleted files";
}

TEST(FormatVersionTime, gives_utc_date_and_minute)
{
    struct Case {
        std::uint64_t seconds;
        std::string_view expected;
    };
    // The cases cover leap days in 2024 and 2000, the last second of a year, and a year 9999 date.
    // As a worked example, 1709629679 is 19787 days plus 32879 seconds: day 19787 is 2024-03-05,
    // and 32879 seconds is 09:07:59. It shows as 09:07 because seconds are dropped, not rounded.
    Case const cases[] = {
        { 0, "1970-01-01 00:00" },
        { 1709629679, "2024-03-05 09:07" },
        { 1709164800, "2024-02-29 00:00" }, // leap day
        { 1735689599, "2024-12-31 23:59" }, // last second of a year
        { 951782400, "2000-02-29 00:00" },
        { 253402300799, "9999-12-31 23:59" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(format_version_time(c.seconds), c.expected) << c.seconds;
}

TEST(SaveVersion, first_save_records_only_what_the_exclusions_leave_in)
{
    HistoryFixture fixture;
    // These survive the exclusions. outline.tex and chapters/out.tex show that out is matched only
    // as a whole folder name, and .envrc is kept while .env and .env.local below are not.
    for (auto const* included : { "main.tex", "figures/plot.png", "outline.tex", ".envrc", "chapters/out.tex" })
        fixture.folder.make_file("paper/" + std::string(included), "x");
    // Each of these is left out: built PDFs and logs, .aux files, out folders at any depth, .env
    // files, node_modules, the project's own .git folder and temporary files at any depth.
    for (auto const* excluded : { "main.pdf", "figures/plot.pdf", "main.log", "chapters/intro.aux", "out/main.tex",
             "chapters/out/intro.tex", ".env", "chapters/.env.local", "node_modules/a/index.js", ".git/config",
             ".fenk-tmp-0123456789abcdef", "chapters/deep/.fenk-tmp-fedcba9876543210" })
        fixture.folder.make_file("paper/" + std::string(excluded), "x");
    // The project's own .gitignore brings some back for git; a version still leaves them out.
    fixture.folder.make_file("paper/.gitignore", "*.pdf\n!figures/*.pdf\n!out/\n!.env\n!*.aux\n");

    auto saved = save_version(fixture.root_text, "  First draft \n", fixture.base_dir, fixture.git);
    ASSERT_TRUE(saved) << saved.error().text;
    // Six is the five kept files plus the .gitignore itself; none of the files its negations bring
    // back is counted.
    EXPECT_EQ(saved.value()["filesChanged"], 6);
    EXPECT_EQ(saved.value()["version"]["message"], "First draft");
    EXPECT_EQ(saved.value()["version"]["kind"], "change");

    auto const history = history_dir_for_root(fixture.base_dir, fixture.root_text);
    // The history folder records the root text it belongs to, followed by a newline.
    EXPECT_EQ(read_text(history / "fenk-root.txt"), fixture.root_text + "\n");
    // The list holds exactly the entry the save returned.
    auto listed = list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed.value()[0], saved.value()["version"]);
    EXPECT_EQ(saved.value()["version"]["first"], true);
    // The history lives under base_dir, so the project gets no .git/HEAD even though the test made
    // a .git folder in it.
    EXPECT_FALSE(fs::exists(fixture.root / ".git" / "HEAD")) << "nothing is written into the project";
}

TEST(SaveVersion, refuses_when_nothing_included_changed)
{
    HistoryFixture fixture;
    fixture.folder.make_file("paper/main.tex", "a");
    // The negation makes PDFs visible to git, yet the PDF added later still counts as no change.
    fixture.folder.make_file("paper/.gitignore", "!*.pdf\n");
    ASSERT_TRUE(save_version(fixture.root_text, "", fixture.base_dir, fixture.git));

    auto again = save_version(fixture.root_text, "", fixture.base_dir, fixture.git);
    EXPECT_EQ(again.error().text, "No changes since the last version");
    EXPECT_TRUE(is_no_changes_error(again.error().text));
    // The check ignores letter case, as the upper-case text shows.
    EXPECT_TRUE(is_no_changes_error("NO CHANGES SINCE THE LAST VERSION"));
    EXPECT_FALSE(is_no_changes_error("git commit failed"));

    // Only excluded files appear here, so the save is refused and the list keeps its single
    // version.
    fixture.folder.make_file("paper/main.pdf", "%PDF");
    fixture.folder.make_file("paper/main.log", "This is pdfTeX");
    EXPECT_EQ(save_version(fixture.root_text, "", fixture.base_dir, fixture.git).error().text,
        "No changes since the last version");
    EXPECT_EQ(list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git)->size(), 1u);
}

TEST(SaveVersion, a_label_given_with_nothing_new_is_saved_as_a_version_that_changes_no_file)
{
    HistoryFixture fixture;
    fixture.folder.make_file("paper/main.tex", "a");
    ASSERT_TRUE(save_version(fixture.root_text, "Auto-saved version", fixture.base_dir, fixture.git));

    auto labelled
        = save_version(fixture.root_text, " Submitted ", fixture.base_dir, fixture.git, WhenUnchanged::SaveLabel);
    ASSERT_TRUE(labelled) << labelled.error().text;
    EXPECT_EQ(labelled.value()["version"]["message"], "Submitted");
    EXPECT_EQ(labelled.value()["filesChanged"], 0);
    auto listed = list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git);
    // Two versions, newest first, so the labelled one heads the list.
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed.value()[0], labelled.value()["version"]);
    // Without a label there is nothing to name: still refused, as are the automatic saves.
    EXPECT_EQ(save_version(fixture.root_text, "", fixture.base_dir, fixture.git, WhenUnchanged::SaveLabel).error().text,
        "No changes since the last version");

    // Once main.tex differs, SaveLabel behaves as a normal save and counts the one changed file.
    fixture.folder.make_file("paper/main.tex", "b");
    auto changed = save_version(fixture.root_text, "Revised", fixture.base_dir, fixture.git, WhenUnchanged::SaveLabel);
    ASSERT_TRUE(changed) << changed.error().text;
    EXPECT_EQ(changed.value()["filesChanged"], 1);
}

TEST(SaveVersion, a_blank_label_becomes_the_utc_time_of_the_save)
{
    HistoryFixture fixture;
    fixture.folder.make_file("paper/main.tex", "a");
    // Spaces and a tab count as blank, so the message falls back to Version followed by a UTC date
    // and minute.
    auto saved = save_version(fixture.root_text, " \t ", fixture.base_dir, fixture.git);
    ASSERT_TRUE(saved) << saved.error().text;
    std::string const message = saved.value()["version"]["message"];
    EXPECT_TRUE(std::regex_match(message, std::regex("Version \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}"))) << message;
}

TEST(SaveVersion, fails_with_the_system_text_when_the_history_folder_cannot_be_made)
{
    HistoryFixture fixture;
    fixture.folder.make_file("paper/main.tex", "a");
    // A regular file sits where the history folder is to be made, so creating it fails and the
    // system's reason follows the fixed prefix.
    fixture.folder.make_file("data/history", "a file where the folder should be");
    auto saved = save_version(fixture.root_text, "", fixture.base_dir, fixture.git);
    EXPECT_TRUE(saved.error().text.starts_with("cannot create version history dir: ")) << saved.error().text;
}

TEST(SaveVersion, an_unwritable_marker_does_not_stop_the_first_version)
{
    HistoryFixture fixture;
    fixture.folder.make_file("paper/main.tex", "a");
    // A folder occupies the marker's path, so writing fenk-root.txt fails, yet the save must still
    // succeed.
    fs::create_directories(history_dir_for_root(fixture.base_dir, fixture.root_text) / "fenk-root.txt");
    auto saved = save_version(fixture.root_text, "", fixture.base_dir, fixture.git);
    EXPECT_TRUE(saved) << saved.error().text;
}

TEST(SaveVersion, ignores_the_users_own_git_settings)
{
    HistoryFixture fixture;
    auto const home = fixture.folder.make_dir("home");
    fixture.folder.make_file("home/ignore-tex", "*.tex\n");
    // This user configuration would ignore every .tex, convert line endings and upper-case text
    // through a clean filter.
    fixture.folder.make_file("home/.gitconfig",
        "[core]\n\texcludesFile = " + (home / "ignore-tex").string()
            + "\n\tautocrlf = true\n"
              "[filter \"upper\"]\n\tclean = tr a-z A-Z\n");
    fixture.folder.make_file("home/.config/git/ignore", "*.md\n"); // read even without a global configuration
    fixture.folder.make_file("home/.config/git/attributes", "*.txt filter=upper\n");
    // Pointing HOME and XDG_CONFIG_HOME at this folder makes git read these files unless the save
    // shuts them out.
    fixture.git.extra_environment = { { "HOME", home.string() }, { "XDG_CONFIG_HOME", (home / ".config").string() } };
    fixture.folder.make_file("paper/main.tex", "one");
    fixture.folder.make_file("paper/notes.md", "notes");
    fixture.folder.make_file("paper/data.txt", "lower\r\n");
    fixture.folder.make_file("paper/.gitignore", "*.log\n");
    fixture.folder.make_file("paper/run.log", "the project's own ignore rules still apply");

    auto saved = save_version(fixture.root_text, "one", fixture.base_dir, fixture.git);
    ASSERT_TRUE(saved) << saved.error().text;
    auto const hash = saved.value()["version"]["hash"].get<std::string>();
    // Each file comes back exactly. main.tex and notes.md were not ignored, and data.txt keeps its
    // CRLF and its lower case.
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, hash, "main.tex", fixture.git).value(), "one");
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, hash, "notes.md", fixture.git).value(), "notes");
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, hash, "data.txt", fixture.git).value(), "lower\r\n");
    // Four is main.tex, notes.md, data.txt and .gitignore; run.log stays out through the project's
    // own rule.
    EXPECT_EQ(saved.value()["filesChanged"], 4);
}

TEST(SaveVersion, the_users_pathspec_variables_do_not_change_what_is_left_out)
{
    for (auto const* variable :
        { "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_LITERAL_PATHSPECS", "GIT_ICASE_PATHSPECS" }) {
        // Each variable is set for one pass of the loop only, with a fresh fixture each time.
        ScopedEnvironment const environment(variable, "1");
        HistoryFixture fixture;
        // Two names differing only in case check that exclusion stays case-sensitive even under
        // GIT_ICASE_PATHSPECS; out/ and a nested .env must stay out under every variable.
        for (auto const* name : { "main.tex", "chapters/Intro.AUX", "chapters/intro.aux", "out/main.tex", "sub/.env" })
            fixture.folder.make_file("paper/" + std::string(name), "x");
        auto saved = save_version(fixture.root_text, "", fixture.base_dir, fixture.git);
        ASSERT_TRUE(saved) << variable << ": " << saved.error().text;
        EXPECT_EQ(saved.value()["filesChanged"], 2) << variable; // main.tex and Intro.AUX
    }
}

TEST(SaveVersion, saves_again_after_git_was_killed_in_the_middle_of_a_save)
{
    HistoryFixture fixture;
    fixture.folder.make_file("paper/main.tex", "one");
    ASSERT_TRUE(save_version(fixture.root_text, "one", fixture.base_dir, fixture.git));
    auto const history = history_dir_for_root(fixture.base_dir, fixture.root_text);

    // A clean filter that kills the git staging the file, as the time-out does, while it holds the index lock.
    ASSERT_TRUE(
        run_git_checked(fixture.root_text, history, { "config", "filter.killer.clean", "kill -9 $PPID" }, fixture.git));
    // The attribute sends main.tex through the killing filter, and the edit makes the next save
    // stage it.
    fixture.folder.make_file("paper/.gitattributes", "*.tex filter=killer\n");
    fixture.folder.make_file("paper/main.tex", "two");
    ASSERT_FALSE(save_version(fixture.root_text, "killed", fixture.base_dir, fixture.git));
    // git dies holding the lock, so index.lock is left behind in the history folder.
    ASSERT_TRUE(fs::exists(history / "index.lock"));

    fs::remove(fixture.root / ".gitattributes");
    // With the filter gone the save must get past the stale lock: it succeeds, the lock is gone
    // and the new content is recorded.
    auto saved = save_version(fixture.root_text, "two", fixture.base_dir, fixture.git);
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_FALSE(fs::exists(history / "index.lock"));
    auto const hash = saved.value()["version"]["hash"].get<std::string>();
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, hash, "main.tex", fixture.git).value(), "two");
}

TEST(SaveVersion, a_later_save_counts_each_changed_path_once_and_a_rename_as_one)
{
    HistoryFixture fixture;
    // Bodies this long let git's similarity check find the renamed file as a rename.
    for (auto const* name : { "main.tex", "intro.tex", "old-name.tex", "same.tex" })
        fixture.folder.make_file(
            "paper/" + std::string(name), std::string(name) + " has a long enough body to be found again\n");
    ASSERT_TRUE(save_version(fixture.root_text, "", fixture.base_dir, fixture.git));

    fixture.folder.make_file("paper/main.tex", "edited");
    fixture.folder.make_file("paper/intro.tex", "edited too");
    fs::rename(fixture.root / "old-name.tex", fixture.root / "new-name.tex");
    fixture.folder.make_file("paper/main.pdf", "%PDF");
    auto saved = save_version(fixture.root_text, "Second", fixture.base_dir, fixture.git);
    ASSERT_TRUE(saved) << saved.error().text;
    // Three: the two edits and the rename counted once, not as a delete plus an add; main.pdf is
    // excluded.
    EXPECT_EQ(saved.value()["filesChanged"], 3);
    auto listed = list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed.value()[0], saved.value()["version"]);
}

TEST(SaveVersion, reports_the_same_version_as_the_list_whatever_git_leaves_to_read)
{
    // Real git behind a wrapper that changes what a save gets to read after its commit.
    struct Case {
        std::string_view name;
        std::string_view after_commit;
        int added_files;
        bool asks_the_log; // One git run more than staging and committing.
    };
    // after_commit runs after the real commit and before its output is passed on; the last two
    // cases leave the save unable to use that output, so it asks git log.
    Case const cases[] = {
        { "a loose ref", "", 0, false },
        { "refs packed, as an automatic gc does", "\"$real\" --git-dir \"$2\" pack-refs --all --prune", 0, false },
        { "a detached HEAD", "\"$real\" --git-dir \"$2\" update-ref --no-deref HEAD HEAD", 0, false },
        { "a summary it cannot read", "printf 'unexpected\\n' > \"$out\"", 0, true },
        { "more paths than a summary is worth", "", 100, true },
    };
    auto const real_git = find_program("git", std::getenv("PATH"));
    ASSERT_TRUE(real_git);
    for (auto const& c : cases) {
        HistoryFixture fixture;
        auto const calls = fixture.folder.path() / "calls";
        // The wrapper logs every run's arguments and hands every run but a commit straight to git.
        // For a commit it captures the output, runs the case's step, then prints the output and
        // exits with git's code.
        fixture.git = fake_git(fixture.folder.path() / "bin",
            "real='" + real_git->string() + "'\necho \"$*\" >> '" + calls.string() + "'\n"
                + "case \" $* \" in *\" commit \"*) ;; *) exec \"$real\" \"$@\" ;; esac\n"
                  "out=$(mktemp)\n\"$real\" \"$@\" > \"$out\"\ncode=$?\n"
                + std::string(c.after_commit) + "\ncat \"$out\"\nrm -f \"$out\"\nexit $code\n");
        fixture.folder.make_file("paper/main.tex", "one has a long enough body to be found again\n");
        fixture.folder.make_file("paper/intro.tex", "intro");
        ASSERT_TRUE(save_version(fixture.root_text, "", fixture.base_dir, fixture.git)) << c.name;

        // From here only the second save's runs are logged.
        fs::remove(calls);
        // A rename plus an edit give two changed paths; each added file adds one more.
        fs::rename(fixture.root / "main.tex", fixture.root / "paper.tex");
        fixture.folder.make_file("paper/intro.tex", "edited");
        for (int file = 0; file < c.added_files; ++file)
            fixture.folder.make_file("paper/added/" + std::to_string(file) + ".tex", std::to_string(file));
        // The ']' in the label must come back unchanged however the version is read back.
        auto saved = save_version(fixture.root_text, "Second ] version", fixture.base_dir, fixture.git);
        ASSERT_TRUE(saved) << c.name << ": " << saved.error().text;
        EXPECT_EQ(saved.value()["filesChanged"], 2 + c.added_files) << c.name;
        auto const runs = read_text(calls);
        // The log is run only in the cases where the commit's output was replaced by unreadable
        // text or named 100 extra paths.
        EXPECT_EQ(runs.find(" log ") != std::string::npos, c.asks_the_log) << c.name << ":\n" << runs;
        auto listed = list_versions(fixture.root_text, fixture.base_dir, 0, fixture.git);
        ASSERT_EQ(listed->size(), 2u) << c.name;
        EXPECT_EQ(listed.value()[0], saved.value()["version"]) << c.name;
        EXPECT_EQ(saved.value()["version"]["message"], "Second ] version") << c.name;
    }
}
