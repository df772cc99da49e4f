#include "host/fake/fake_host.h"
#include "lib/test_support/scoped_environment.h"
#include "lib/test_support/test_folder.h"
#include "project/project_base_dirs.h"
#include <cstdlib>
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

TEST(DefaultManuscriptsDir, prefers_the_variable_then_documents_then_home)
{
    TestFolder folder;
    auto const home = folder.make_dir("home");
    AppPaths home_only;
    home_only.home_dir = home;
    AppPaths with_documents = home_only;
    with_documents.documents_dir = folder.path() / "Docs";

    struct Case {
        std::optional<std::string> variable;
        AppPaths const& paths;
        bool make_documents;
        fs::path expected;
    };
    Case const cases[] = {
        { "  /data/manuscripts \t", home_only, false, "/data/manuscripts" },
        { "   ", with_documents, false, folder.path() / "Docs" / "Fenk" },
        { std::nullopt, with_documents, false, folder.path() / "Docs" / "Fenk" },
        { std::nullopt, home_only, false, home / "Fenk" },
        { std::nullopt, home_only, true, home / "Documents" / "Fenk" },
    };
    for (auto const& c : cases) {
        ScopedEnvironment variable("FENK_MANUSCRIPTS_DIR", c.variable);
        if (c.make_documents)
            folder.make_dir("home/Documents");
        auto dir = default_manuscripts_dir(c.paths);
        ASSERT_TRUE(dir) << dir.error().text;
        EXPECT_EQ(*dir, c.expected);
    }
}

TEST(DefaultManuscriptsDir, without_home_uses_the_accounts_home_never_a_relative_path)
{
    ScopedEnvironment variable("FENK_MANUSCRIPTS_DIR", std::nullopt);
    auto dir = default_manuscripts_dir(AppPaths {});
    if (dir)
        EXPECT_TRUE(dir->is_absolute()) << dir->string();
    else
        EXPECT_EQ(dir.error().text, "cannot find a documents folder: set FENK_MANUSCRIPTS_DIR");
}

TEST(ProjectChooseBaseDir, answers_the_canonical_folder_or_nothing)
{
    TestFolder folder;
    auto const chosen = folder.make_dir("chosen");
    FakeHost host;
    host.fake_dialogs.folders = { folder.path() / "chosen" / ".." / "chosen", std::nullopt, folder.path() / "gone" };

    auto picked = project_choose_base_dir(host);
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, nlohmann::json(fs::canonical(chosen).string()));
    auto cancelled = project_choose_base_dir(host);
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->is_null());
    auto gone = project_choose_base_dir(host);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text, "cannot open folder: No such file or directory (os error 2)");
}

TEST(ParseSshHosts, keeps_plain_aliases_of_host_lines_in_first_appearance_order)
{
    std::string const config = "Host alpha beta *.lab !gamma\n"
                               "  host alpha delta  \n"
                               "HOST epsilon\n"
                               "Host\tzeta\n"
                               "Hostname eta\n"
                               "Match host theta\n"
                               "Host beta";
    std::vector<std::string> const expected { "alpha", "beta", "delta" };
    EXPECT_EQ(parse_ssh_hosts(config), expected);

    std::string crlf;
    for (char c : config)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parse_ssh_hosts(crlf), expected);
    EXPECT_TRUE(parse_ssh_hosts("").empty());
}

TEST(ProjectSshHosts, reads_the_config_in_home_and_treats_an_empty_home_as_unset)
{
    TestFolder folder;
    folder.make_file("home/.ssh/config", "Host lab\n");
    folder.make_file("profile/.ssh/config", "Host windows-box\n");
    folder.make_file("cwd/.ssh/config", "Host from-current-folder\n");
    auto const previous = fs::current_path();
    fs::current_path(folder.path() / "cwd");

    {
        ScopedEnvironment home("HOME", (folder.path() / "home").string());
        EXPECT_EQ(project_ssh_hosts(), std::vector<std::string> { "lab" });
    }
    {
        ScopedEnvironment home("HOME", "");
        ScopedEnvironment profile("USERPROFILE", (folder.path() / "profile").string());
        EXPECT_EQ(project_ssh_hosts(), std::vector<std::string> { "windows-box" });
    }
    {
        ScopedEnvironment home("HOME", "");
        ScopedEnvironment profile("USERPROFILE", std::nullopt);
        EXPECT_TRUE(project_ssh_hosts().empty());
    }
    {
        folder.make_file("bad/.ssh/config", "Host \xff\n");
        ScopedEnvironment home("HOME", (folder.path() / "bad").string());
        EXPECT_TRUE(project_ssh_hosts().empty());
    }
    fs::current_path(previous);
}

TEST(ProjectRevealBaseDir, shows_an_existing_folder_outside_every_project)
{
    TestFolder folder;
    auto const base = folder.make_dir("Fenk");
    folder.make_file("notes.txt");
    FakeHost host;

    EXPECT_TRUE(project_reveal_base_dir(host, (folder.path() / "Fenk" / ".." / "Fenk").string()));
    for (auto const& path : { (folder.path() / "notes.txt").string(), (folder.path() / "missing").string(),
             std::string("Fenk"), std::string() }) {
        auto refused = project_reveal_base_dir(host, path);
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error().text, "folder not found");
    }
    EXPECT_EQ(host.fake_opener.revealed, (std::vector<fs::path> { fs::canonical(base) }));
}
