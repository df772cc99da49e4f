#include "host/fake/fake_host.h"
#include "lib/test_support/test_folder.h"
#include "project/project_entries.h"
#include "project/project_roots.h"
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

struct OpenProject {
    TestFolder folder;
    fs::path root = fs::canonical(folder.make_dir("paper"));
    std::string root_text = root.string() + "/"; // another spelling, to see events carry it unchanged
    ProjectRoots roots { folder.path() / "project-roots.json" };
    FakeHost host;

    OpenProject() { roots.remember(root); }

    std::vector<nlohmann::json> changes() const
    {
        std::vector<nlohmann::json> payloads;
        for (auto const& event : host.events()) {
            EXPECT_EQ(event.event, "project:changed");
            payloads.push_back(event.payload);
        }
        return payloads;
    }
};

nlohmann::json change(std::string const& root, std::string const& reason, std::vector<std::string> const& paths)
{
    return { { "root", root }, { "reason", reason }, { "paths", paths } };
}

}

TEST(ProjectCreateFile, creates_missing_folders_and_an_empty_file_and_tells_the_views)
{
    OpenProject project;
    auto created = project_create_file(project.roots, project.host, project.root_text, "sections/2024", " notes.tex ");
    ASSERT_TRUE(created) << created.error().text;
    EXPECT_EQ(*created, "sections/2024/notes.tex");
    EXPECT_TRUE(fs::is_regular_file(project.root / "sections/2024/notes.tex"));
    EXPECT_EQ(fs::file_size(project.root / "sections/2024/notes.tex"), 0u);
    EXPECT_EQ(project.changes(),
        std::vector { change(project.root_text, "project-file-create", { "sections/2024/notes.tex" }) });
}

TEST(ProjectCreateFile, refuses_in_the_order_of_its_checks_and_changes_nothing)
{
    OpenProject project;
    project.folder.make_file("paper/ab", "keep");
    project.folder.make_dir("paper/dir");
    fs::create_symlink(project.folder.path() / "nowhere", project.root / "dangling");
    struct Case {
        std::string root, parent, name, error;
    };
    Case const cases[] = {
        { "/not/open", "", " ? ", "Enter a valid file name" },
        { "/not/open", "", "x.tex", "project root is not open" },
        { project.root_text, "..", "x.tex", "path escapes the project root" },
        { project.root_text, "/tmp", "x.tex", "path escapes the project root" },
        { project.root_text, std::string(4100, 'a'), "x.tex", "path is too long" },
        { project.root_text, "", "a:b", "A file named \"ab\" already exists" },
        { project.root_text, "", "dir", "A file named \"dir\" already exists" },
        { project.root_text, "", "dangling", "A file named \"dangling\" already exists" },
        { project.root_text, "ab", "x.tex", "cannot create folder: Not a directory (os error 20)" },
    };
    for (auto const& c : cases) {
        auto created = project_create_file(project.roots, project.host, c.root, c.parent, c.name);
        ASSERT_FALSE(created) << c.name;
        EXPECT_EQ(created.error().text, c.error);
    }
    EXPECT_TRUE(project.changes().empty());
    EXPECT_FALSE(fs::exists(project.folder.path() / "nowhere"));
    EXPECT_EQ(fs::file_size(project.root / "ab"), 4u);
}

TEST(ProjectCreateFolder, creates_one_folder_below_missing_parents)
{
    OpenProject project;
    project.folder.make_file("paper/notes");
    auto created = project_create_folder(project.roots, project.host, project.root_text, "a/b", "figures");
    ASSERT_TRUE(created) << created.error().text;
    EXPECT_EQ(*created, "a/b/figures");
    EXPECT_TRUE(fs::is_directory(project.root / "a/b/figures"));
    EXPECT_EQ(project.changes(), std::vector { change(project.root_text, "project-folder-create", { "a/b/figures" }) });

    auto clash = project_create_folder(project.roots, project.host, project.root_text, "", "notes");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().text, "A folder named \"notes\" already exists");
    auto blank = project_create_folder(project.roots, project.host, project.root_text, "", "...");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().text, "Enter a valid folder name");
    EXPECT_EQ(project.changes().size(), 1u);
}

TEST(ProjectRename, moves_the_entry_within_its_folder_and_reports_old_and_new_paths)
{
    OpenProject project;
    project.folder.make_file("paper/a/b.tex", "text");
    auto renamed = project_rename(project.roots, project.host, project.root_text, "a/b.tex", "c.tex");
    ASSERT_TRUE(renamed) << renamed.error().text;
    EXPECT_EQ(*renamed, "a/c.tex");
    EXPECT_FALSE(fs::exists(project.root / "a/b.tex"));
    EXPECT_TRUE(fs::exists(project.root / "a/c.tex"));

    project.folder.make_file("paper/a/sub/x.tex");
    auto folder = project_rename(project.roots, project.host, project.root_text, "a/sub/", "Renamed");
    ASSERT_TRUE(folder) << folder.error().text;
    EXPECT_EQ(*folder, "a/Renamed");
    EXPECT_TRUE(fs::exists(project.root / "a/Renamed/x.tex"));

    EXPECT_EQ(project.changes(),
        (std::vector { change(project.root_text, "project-rename", { "a/b.tex", "a/c.tex" }),
            change(project.root_text, "project-rename", { "a/sub/", "a/Renamed" }) }));
}

TEST(ProjectRename, never_replaces_and_leaves_a_same_name_rename_alone)
{
    OpenProject project;
    project.folder.make_file("paper/a.tex", "a");
    project.folder.make_file("paper/b.tex", "b");
    project.folder.make_file("paper/paper/c.tex", "c");
    project.folder.make_file("paper/sub/d.tex", "d");
    struct Case {
        std::string rel_path, new_name;
        std::variant<std::string, Error> expected;
    };
    Case const cases[] = {
        { "a.tex", "b.tex", Error { "A file or folder named \"b.tex\" already exists" } },
        { "a.tex", "a.tex", std::string("a.tex") },
        { "./a.tex", " a.tex. ", std::string("a.tex") },
        { "missing.tex", "c.tex", Error { "file not found" } },
        { "../a.tex", "c.tex", Error { "path escapes the project root" } },
        { "a.tex", "..", Error { "Enter a valid name" } },
        // The project itself, even where it holds an entry of the new name.
        { "", "paper", Error { "cannot rename the project folder itself" } },
        { ".", "a.tex", Error { "cannot rename the project folder itself" } },
        { "sub/..", "b.tex", Error { "cannot rename the project folder itself" } },
    };
    for (auto const& c : cases) {
        auto renamed = project_rename(project.roots, project.host, project.root_text, c.rel_path, c.new_name);
        if (auto const* expected = std::get_if<std::string>(&c.expected)) {
            ASSERT_TRUE(renamed) << c.rel_path << ": " << renamed.error().text;
            EXPECT_EQ(*renamed, *expected);
        } else {
            ASSERT_FALSE(renamed) << c.rel_path;
            EXPECT_EQ(renamed.error().text, std::get<Error>(c.expected).text);
        }
    }
    EXPECT_TRUE(project.changes().empty());
    EXPECT_EQ(fs::file_size(project.root / "b.tex"), 1u);
    EXPECT_TRUE(fs::exists(project.root / "paper/c.tex"));
}

TEST(ProjectRename, renames_the_target_of_a_link_into_the_links_folder)
{
    OpenProject project;
    project.folder.make_file("paper/real/data.csv");
    project.folder.make_dir("paper/view");
    fs::create_symlink(project.root / "real/data.csv", project.root / "view/link.csv");
    auto renamed = project_rename(project.roots, project.host, project.root_text, "view/link.csv", "moved.csv");
    ASSERT_TRUE(renamed) << renamed.error().text;
    EXPECT_EQ(*renamed, "view/moved.csv");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(project.root / "view/moved.csv")));
    EXPECT_FALSE(fs::exists(project.root / "real/data.csv"));
}

TEST(ProjectReveal, shows_entries_of_open_roots_only)
{
    OpenProject project;
    project.folder.make_file("paper/a/b.tex");
    project.folder.make_dir("elsewhere");

    EXPECT_TRUE(project_reveal_path(project.roots, project.host, project.root_text, ""));
    EXPECT_TRUE(project_reveal_path(project.roots, project.host, project.root_text, "a/b.tex"));
    auto missing = project_reveal_path(project.roots, project.host, project.root_text, "a/c.tex");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "file not found");

    for (auto const& path :
        { std::string(), (project.folder.path() / "elsewhere").string(), (project.root / "missing").string() })
        EXPECT_TRUE(project_reveal(project.roots, project.host, path)) << path;
    EXPECT_TRUE(project_reveal(project.roots, project.host, project.root_text + "a/../a"));

    EXPECT_EQ(project.host.fake_opener.revealed,
        (std::vector<fs::path> { project.root, project.root / "a/b.tex", project.root / "a" }));
    EXPECT_TRUE(project.changes().empty());

    project.host.fake_opener.fail_with = "no file manager";
    auto failed = project_reveal(project.roots, project.host, project.root_text);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "no file manager");
}
