/*
 * Tests ProjectRoots against real files in a temporary folder: loading damaged files and duplicate
 * spellings, rewriting on remember, erasing with forget_all, keeping a root open when its file
 * cannot be written, the spellings require_open_root accepts, and the payload emit_project_changed
 * sends through a fake host.
 */
#include "host/fake/fake_host.h"
#include "lib/test_support/test_folder.h"
#include "project/project_roots.h"
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace fenk;
namespace fs = std::filesystem;

// Binary mode writes the bytes as they are, so each damaged case reaches load unchanged.
static void write_text(fs::path const& file, std::string const& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(ProjectRoots, damaged_files_load_as_an_empty_set_and_stay_untouched)
{
    TestFolder folder;
    auto const data = folder.path() / "data";
    fs::create_directories(data);
    auto const gone = folder.path() / "gone";
    // Each case stops load at a different step: an object rather than an array, an array with no
    // usable string (a number, null, a blank string and a missing folder), text that is not JSON,
    // and a string that is not valid UTF-8.
    std::string const cases[] = {
        "{\"root\":\"/\"}",
        "[1,null,\"   \",\"" + gone.string() + "\"]",
        "not json",
        std::string("[\"\xff\"]"),
    };
    for (auto const& text : cases) {
        write_text(data / "project-roots.json", text);
        auto roots = ProjectRoots::load(data);
        EXPECT_TRUE(roots->roots().empty()) << text;
        // The file still holds the damaged text: load never rewrites it.
        EXPECT_EQ(read_text(data / "project-roots.json"), text);
    }
}

TEST(ProjectRoots, other_spellings_of_one_folder_load_as_one_canonical_root)
{
    TestFolder folder;
    auto const paper = folder.make_dir("paper");
    fs::create_directory_symlink(paper, folder.path() / "link");
    // Four spellings of one folder: a trailing slash, a doubled slash, a link to it, and a path
    // that steps in and out with "." and "..". All canonicalize to one path and so to one key.
    nlohmann::json const stored = { paper.string() + "/", paper.string() + "//", (folder.path() / "link").string(),
        (paper / "." / "..").string() + "/paper" };
    write_text(folder.path() / "project-roots.json", stored.dump());

    auto roots = ProjectRoots::load(folder.path());
    EXPECT_EQ(roots->roots(), std::vector<fs::path> { fs::canonical(paper) });
}

TEST(ProjectRoots, remember_rewrites_the_file_as_a_compact_array_of_every_root)
{
    TestFolder folder;
    auto const a = fs::canonical(folder.make_dir("a"));
    auto const b = fs::canonical(folder.make_dir("b b"));
    auto const data = folder.path() / "data" / "nested";
    fs::create_directories(data);
    // The missing folder is dropped on load, and since remember rewrites from the map it
    // disappears from the file as well.
    write_text(data / "project-roots.json", nlohmann::json { a.string(), "/no/such/folder" }.dump());

    auto roots = ProjectRoots::load(data);
    roots->remember(b);
    // Remembering a again leaves the map unchanged; the file still lists a before "b b" because
    // the map is ordered by key, not by call order.
    roots->remember(a);

    EXPECT_EQ(read_text(data / "project-roots.json"), (nlohmann::json { a.string(), b.string() }.dump()));
    EXPECT_EQ(ProjectRoots::load(data)->roots(), (std::vector<fs::path> { a, b }));
    // A single entry in the data folder means the atomic write left no temporary file beside the
    // roots file.
    EXPECT_EQ((std::distance(fs::directory_iterator(data), fs::directory_iterator())), 1)
        << "no temporary file is left";
}

TEST(ProjectRoots, forget_all_closes_every_root_and_removes_the_file)
{
    TestFolder folder;
    auto const a = fs::canonical(folder.make_dir("a"));
    auto const data = folder.path() / "data";
    // The data folder does not exist yet; remember creates it before writing.
    auto roots = ProjectRoots::load(data);
    roots->remember(a);
    ASSERT_TRUE(fs::exists(data / "project-roots.json"));

    ASSERT_TRUE(roots->forget_all());
    EXPECT_FALSE(roots->contains(a));
    // After forget_all even the canonical spelling is refused.
    EXPECT_FALSE(require_open_root(*roots, a.string()));
    EXPECT_FALSE(fs::exists(data / "project-roots.json"));
    EXPECT_TRUE(ProjectRoots::load(data)->roots().empty());
    EXPECT_TRUE(roots->forget_all()) << "nothing left to forget";
}

TEST(ProjectRoots, an_unwritable_file_keeps_the_root_open_for_this_run)
{
    TestFolder folder;
    auto const a = fs::canonical(folder.make_dir("a"));
    // A plain file standing where the parent folder should be makes both the folder creation and
    // the write fail, so remember takes its logged-warning path.
    write_text(folder.path() / "blocker", "");
    ProjectRoots roots(folder.path() / "blocker" / "project-roots.json");
    roots.remember(a);
    EXPECT_TRUE(roots.contains(a));
    EXPECT_TRUE(require_open_root(roots, a.string()));
}

TEST(RequireOpenRoot, accepts_open_roots_in_any_spelling_and_nothing_else)
{
    TestFolder folder;
    auto const paper = fs::canonical(folder.make_dir("paper"));
    folder.make_dir("paper/sub");
    folder.make_dir("other");
    fs::create_directory_symlink(paper, folder.path() / "link");
    ProjectRoots roots(folder.path() / "project-roots.json");
    roots.remember(paper);

    struct Case {
        std::string root;
        std::optional<fs::path> expected;
    };
    // The first three keys are already open once path_key drops trailing and doubled separators,
    // so they come back as given; "sub/.." and the link match only after canonicalizing and come
    // back canonical; a subfolder, a sibling, a missing path and the empty string are refused with
    // one message.
    Case const cases[] = {
        { paper.string(), paper },
        { paper.string() + "/", fs::path(paper.string() + "/") },
        { paper.parent_path().string() + "//paper", fs::path(paper.parent_path().string() + "//paper") },
        { paper.string() + "/sub/..", paper },
        { (folder.path() / "link").string(), paper },
        { (paper / "sub").string(), std::nullopt },
        { (folder.path() / "other").string(), std::nullopt },
        { (folder.path() / "missing").string(), std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases) {
        auto result = require_open_root(roots, c.root);
        if (c.expected) {
            ASSERT_TRUE(result) << c.root << ": " << result.error().text;
            // native() is compared rather than the paths, which compare element by element and
            // would treat "//paper" and "/paper" as equal, hiding whether the given spelling was
            // kept.
            EXPECT_EQ(result->native(), c.expected->native()) << c.root;
        } else {
            ASSERT_FALSE(result) << c.root;
            EXPECT_EQ(result.error().text, "project root is not open");
        }
    }
}

TEST(EmitProjectChanged, sends_root_reason_and_paths_in_order)
{
    FakeHost host;
    // The root's trailing slash passes through verbatim, and the empty path list is checked below
    // to serialise as an empty array.
    emit_project_changed(host, "/p/", "project-rename", { "a/b.tex", "a/c.tex" });
    emit_project_changed(host, "/p", "version-restore", {});
    auto const events = host.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, "project:changed");
    EXPECT_EQ(events[0].payload,
        (nlohmann::json { { "root", "/p/" }, { "reason", "project-rename" }, { "paths", { "a/b.tex", "a/c.tex" } } }));
    EXPECT_EQ(events[1].payload["paths"], nlohmann::json::array());
}
