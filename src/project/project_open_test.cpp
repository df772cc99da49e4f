/*
 * Tests opening, creating and seeding project roots with a FakeHost whose folder picker answers
 * scripted choices and an authorizer that records every root it is asked for. Setting engine_down
 * makes that authorizer fail, which shows a root is remembered before the engine is asked. The
 * open-root and create tests run a table of steps in order on one Workspace, so each step sees the
 * roots and folders left by the ones before it. The seeding tests inspect the disk directly: a
 * user's file kept, no temporary files left, and a write cut short by a file-size limit leaving
 * nothing behind.
 */
#include "base/files.h"
#include "host/fake/fake_host.h"
#include "lib/test_support/test_folder.h"
#include "project/project_open.h"
#include "project/project_roots.h"
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace fenk;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Workspace {
    TestFolder folder;
    // The roots file sits in a "data" subfolder that the test never makes itself.
    ProjectRoots roots { folder.path() / "data" / "project-roots.json" };
    FakeHost host;
    std::vector<std::string> authorized;
    std::optional<Error> engine_down;

    AuthorizeRoot authorize()
    {
        // The record mirrors the shape the tests read: the root as asked, its folder name, and an
        // empty tree.
        return [this](std::string const& root) -> Result<json> {
            authorized.push_back(root);
            if (engine_down)
                return *engine_down;
            return json { { "root", root }, { "name", fs::path(root).filename().string() }, { "tree", json::array() } };
        };
    }
};

}

TEST(ProjectOpen, remembers_the_chosen_folder_canonically_before_asking_the_engine)
{
    Workspace workspace;
    auto const paper = fs::canonical(workspace.folder.make_dir("paper"));
    // Three picks in order: a cancel, then "paper/.." (the test folder itself), then "paper/."
    // which canonicalizes to paper.
    workspace.host.fake_dialogs.folders = { std::nullopt, paper / "..", paper / "." };

    EXPECT_EQ(*project_open(workspace.roots, workspace.host, workspace.authorize()), json(nullptr));
    EXPECT_FALSE(fs::exists(workspace.roots.file())) << "cancelling writes nothing";
    EXPECT_EQ(workspace.host.fake_dialogs.folder_titles, std::vector<std::string> { "Open manuscript folder" });

    workspace.engine_down = Error { "cannot reach the engine" };
    auto failed = project_open(workspace.roots, workspace.host, workspace.authorize());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "cannot reach the engine");
    // The second pick canonicalized to the test folder, which is remembered although authorizing
    // it failed.
    EXPECT_TRUE(workspace.roots.contains(workspace.folder.path()));

    workspace.engine_down.reset();
    auto opened = project_open(workspace.roots, workspace.host, workspace.authorize());
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_EQ((*opened)["root"], paper.string());
    EXPECT_EQ(workspace.authorized.back(), paper.string());
    // Opened through "paper/.", the root is now accepted in its canonical spelling.
    EXPECT_TRUE(require_open_root(workspace.roots, paper.string()));
}

TEST(ProjectOpenRoot, opens_known_roots_at_once_and_others_only_when_the_user_picks_the_same_folder)
{
    Workspace workspace;
    auto const paper = fs::canonical(workspace.folder.make_dir("paper"));
    workspace.folder.make_dir("paper/sub");
    fs::create_directory_symlink(paper, workspace.folder.path() / "link");

    struct Step {
        std::string root;
        std::optional<fs::path> picked; // nothing: no dialog expected
        std::variant<json, std::string> expected; // the record's root, null, or the error
    };
    // paper stays closed until the fifth step opens it, which is why the error steps can check it
    // is absent and the link step then opens with no dialog.
    Step const steps[] = {
        { (workspace.folder.path() / "missing").string(), std::nullopt, std::string("project root is not open") },
        { paper.string(), paper / "sub", std::string("selected folder does not match the manuscript root") },
        { paper.string(), paper.parent_path(), std::string("selected folder does not match the manuscript root") },
        { paper.string(), fs::path(), json(nullptr) },
        { paper.string() + "/", paper / "sub" / "..", json(paper.string()) },
        { (workspace.folder.path() / "link").string(), std::nullopt, json(paper.string()) },
    };
    for (auto const& step : steps) {
        int const dialogs_before = workspace.host.fake_dialogs.calls;
        if (step.picked)
            workspace.host.fake_dialogs.folders = { step.picked->empty() ? std::nullopt : step.picked };
        auto opened = project_open_root(workspace.roots, workspace.host, workspace.authorize(), step.root);
        EXPECT_EQ(workspace.host.fake_dialogs.calls - dialogs_before, step.picked ? 1 : 0) << step.root;
        if (auto const* error = std::get_if<std::string>(&step.expected)) {
            ASSERT_FALSE(opened) << step.root;
            EXPECT_EQ(opened.error().text, *error);
            EXPECT_FALSE(workspace.roots.contains(paper));
        } else if (std::get<json>(step.expected).is_null()) {
            EXPECT_EQ(*opened, json(nullptr));
        } else {
            ASSERT_TRUE(opened) << opened.error().text;
            EXPECT_EQ((*opened)["root"], std::get<json>(step.expected));
        }
    }
    // paper is stored once: failed, cancelled and link openings add nothing.
    EXPECT_EQ(read_text(workspace.roots.file()), json { paper.string() }.dump());
}

TEST(ProjectCreate, makes_a_free_folder_in_the_base_folder_and_marks_it_new)
{
    Workspace workspace;
    auto const base = workspace.folder.path() / "Manuscripts";
    struct Case {
        std::optional<std::string> name;
        std::string folder;
    };
    Case const cases[] = {
        { "My: Paper", "My Paper" },
        { "My Paper", "My Paper 2" },
        { std::nullopt, "Untitled manuscript" },
        { " ?? ", "Untitled manuscript 2" },
    };
    for (auto const& c : cases) {
        auto created = project_create(workspace.roots, workspace.host, workspace.authorize(), c.name, base.string());
        ASSERT_TRUE(created) << created.error().text;
        auto const expected = fs::canonical(base / c.folder);
        EXPECT_EQ((*created)["root"], expected.string());
        EXPECT_EQ((*created)["isNew"], true);
        EXPECT_TRUE(workspace.roots.contains(expected));
    }

    // A file where the base should go makes creating the base itself fail.
    workspace.folder.make_file("blocker");
    auto blocked = project_create(workspace.roots, workspace.host, workspace.authorize(), "x",
        (workspace.folder.path() / "blocker" / "inside").string());
    ASSERT_FALSE(blocked);
    // rfind at position 0 checks only that the message starts with the prefix; the OS text after
    // it may vary.
    EXPECT_EQ(blocked.error().text.rfind("cannot create manuscripts folder: ", 0), 0u) << blocked.error().text;
}

TEST(ProjectCreate, falls_back_to_the_default_folder_for_a_blank_base_and_passes_other_replies_on)
{
    Workspace workspace;
    ::setenv("FENK_MANUSCRIPTS_DIR", (workspace.folder.path() / "default").c_str(), 1);
    // An authorizer answering an array shows a non-object reply passes through without "isNew".
    auto const answer_list = [](std::string const&) -> Result<json> { return json::array(); };
    auto created = project_create(workspace.roots, workspace.host, answer_list, "Thesis", "   ");
    ::unsetenv("FENK_MANUSCRIPTS_DIR");
    ASSERT_TRUE(created) << created.error().text;
    EXPECT_EQ(*created, json::array());
    EXPECT_TRUE(fs::is_directory(workspace.folder.path() / "default" / "Thesis"));
}

TEST(ProjectSeedFiles, creates_missing_files_only_and_reports_them_as_given)
{
    Workspace workspace;
    auto const root = fs::canonical(workspace.folder.make_dir("paper"));
    workspace.folder.make_file("paper/main.tex", "mine");
    workspace.roots.remember(root);

    // main.tex already holds the user's text and is kept; intro.tex is created with its folder;
    // "./sections/intro.tex" names that same file, now present, and is skipped; refs.bib is
    // created empty.
    std::vector<SeedFile> const files { { "main.tex", "starter" }, { "sections/intro.tex", "\\section{Intro}\n" },
        { "./sections/intro.tex", "again" }, { "refs.bib", "" } };
    auto seeded = project_seed_files(workspace.roots, workspace.host, root.string(), files);
    ASSERT_TRUE(seeded) << seeded.error().text;
    EXPECT_EQ(*seeded, (std::vector<std::string> { "sections/intro.tex", "refs.bib" }));
    EXPECT_EQ(read_text(root / "main.tex"), "mine");
    EXPECT_EQ(read_text(root / "sections/intro.tex"), "\\section{Intro}\n");
    EXPECT_TRUE(fs::exists(root / "refs.bib"));
    auto const events = workspace.host.events();
    // One event per created file; the second is for refs.bib.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].payload,
        (json { { "root", root.string() }, { "reason", "project-file-create" }, { "paths", { "refs.bib" } } }));

    int left_over = 0;
    // Counts entries that still carry the temporary prefix; atomic writes should leave none.
    for (auto const& entry : fs::recursive_directory_iterator(root))
        left_over += entry.path().filename().string().starts_with(temporary_prefix);
    EXPECT_EQ(left_over, 0);

    // An empty list gives an empty result without error.
    EXPECT_TRUE(project_seed_files(workspace.roots, workspace.host, root.string(), {})->empty());
    auto escaped
        = project_seed_files(workspace.roots, workspace.host, root.string(), { { "a.tex", "" }, { "../b.tex", "" } });
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error().text, "path escapes the project root");
    EXPECT_TRUE(fs::exists(root / "a.tex"));
    // The test folder itself was never remembered as a root.
    auto closed = project_seed_files(workspace.roots, workspace.host, workspace.folder.path().string(), {});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().text, "project root is not open");
}

TEST(ProjectSeedFiles, a_failed_write_leaves_no_partial_starter_file)
{
    Workspace workspace;
    auto const root = fs::canonical(workspace.folder.make_dir("paper"));
    workspace.roots.remember(root);

    // A file size limit makes the write fail halfway, whoever runs the test.
    struct rlimit previous;
    // The previous limit is saved so it can be restored right after the call.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Ignoring SIGXFSZ makes the oversized write return an error instead of ending the process.
    auto const old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Four bytes, so the ten-byte content cannot be written in full.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto failed = project_seed_files(workspace.roots, workspace.host, root.string(), { { "main.tex", "0123456789" } });
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "cannot write file: File too large (os error 27)");
    // Nothing remains: the partial temporary file is gone and main.tex was never created.
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_TRUE(workspace.host.events().empty());

    // With the limit lifted the same seeding succeeds, since no partial file blocks it.
    auto retried = project_seed_files(workspace.roots, workspace.host, root.string(), { { "main.tex", "0123456789" } });
    ASSERT_TRUE(retried) << retried.error().text;
    EXPECT_EQ(read_text(root / "main.tex"), "0123456789");
}

TEST(ProjectSeedFiles, a_starter_file_may_have_the_longest_name_the_file_system_takes)
{
    Workspace workspace;
    auto const root = fs::canonical(workspace.folder.make_dir("paper"));
    workspace.roots.remember(root);
    // A 255-character name, the longest one the test expects the file system to take for a single
    // entry.
    std::string const longest(255, 'n');

    auto seeded
        = project_seed_files(workspace.roots, workspace.host, root.string(), { { "sections/" + longest, "text" } });
    ASSERT_TRUE(seeded) << seeded.error().text;
    EXPECT_EQ(read_text(root / "sections" / longest), "text");
}
