#include "lib/test_support/test_folder.h"
#include "project/project_paths.h"
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

TEST(ResolveInRoot, confines_paths_to_the_root_before_and_after_links)
{
    TestFolder folder;
    auto const root = fs::canonical(folder.make_dir("root"));
    auto const outside = fs::canonical(folder.make_dir("outside"));
    folder.make_file("outside/secret.txt");
    folder.make_file("root/a/b.tex");
    fs::create_directory_symlink(outside, root / "out");
    fs::create_directory_symlink(root / "a", root / "inner");
    fs::create_symlink(outside / "secret.txt", root / "secret-link");

    struct Case {
        std::string relative;
        MustExist must_exist;
        std::variant<fs::path, std::string> expected; // a path below the root, or the error text
    };
    Case const cases[] = {
        { "", MustExist::Yes, fs::path() },
        { ".", MustExist::Yes, fs::path() },
        { "a/b.tex", MustExist::Yes, fs::path("a/b.tex") },
        { "a//./b.tex", MustExist::Yes, fs::path("a/b.tex") },
        { "inner/b.tex", MustExist::Yes, fs::path("a/b.tex") },
        { "a/../b", MustExist::No, fs::path("b") },
        { "missing/../b", MustExist::No, fs::path("b") },
        { "new/deeper/file.tex", MustExist::No, fs::path("new/deeper/file.tex") },
        { "inner/new/x.tex", MustExist::No, fs::path("a/new/x.tex") },
        { "a/missing.tex", MustExist::Yes, std::string("file not found") },
        { "../x", MustExist::No, std::string("path escapes the project root") },
        { "a/../../x", MustExist::No, std::string("path escapes the project root") },
        { "/etc/passwd", MustExist::Yes, std::string("path escapes the project root") },
        { "out", MustExist::Yes, std::string("path escapes the project root") },
        { "out/secret.txt", MustExist::Yes, std::string("path escapes the project root") },
        { "out/not-yet/new.tex", MustExist::No, std::string("path escapes the project root") },
        { "secret-link", MustExist::Yes, std::string("path escapes the project root") },
        { std::string(4096, 'a'), MustExist::No, fs::path(std::string(4096, 'a')) },
        { std::string(4097, 'a'), MustExist::No, std::string("path is too long") },
        { [] { std::string s; for (int i = 0; i < 1366; ++i) s += "\xE2\x82\xAC"; return s; }(), MustExist::No,
            std::string("path is too long") },
    };
    for (auto const& c : cases) {
        auto result = resolve_in_root(root, c.relative, c.must_exist);
        std::string const label = c.relative.substr(0, 40);
        if (auto const* below = std::get_if<fs::path>(&c.expected)) {
            ASSERT_TRUE(result) << label << ": " << result.error().text;
            EXPECT_EQ(result->native(), (below->empty() ? root : root / *below).native()) << label;
        } else {
            ASSERT_FALSE(result) << label << " gave " << result->string();
            EXPECT_EQ(result.error().text, std::get<std::string>(c.expected)) << label;
        }
    }
}

TEST(RelativeToRoot, strips_the_root_components)
{
    fs::path const root("/p/root");
    EXPECT_EQ(relative_to_root(root, "/p/root/a/b.tex"), "a/b.tex");
    EXPECT_EQ(relative_to_root("/p/root/", "/p/root//a"), "a");
    EXPECT_EQ(relative_to_root(root, "/p/root"), "");
    EXPECT_EQ(relative_to_root(root, "/p/rootless/a"), "");
    EXPECT_EQ(relative_to_root(root, "/p/root/\xff.tex"), "\xEF\xBF\xBD.tex");
}

TEST(SanitizeEntryName, cleans_typed_names_into_one_entry_name)
{
    std::string const eighty(80, 'x');
    struct Case {
        std::string typed;
        std::string expected;
    };
    Case const cases[] = {
        { "  My..  Paper.. ", "My.. Paper" },
        { "...hidden", "hidden" },
        { "a\tb", "ab" },
        { "a/b", "a b" },
        { "a\\b", "a b" },
        { "Q: why?", "Q why" },
        { "<\"*|>", "" },
        { "...", "" },
        { "..", "" },
        { " ? ", "" },
        { "a\xC2\xA0\xE3\x80\x80 b", "a b" },
        { "caf\xC3\xA9\x7F", "caf\xC3\xA9\x7F" },
        { std::string(100, 'x'), eighty },
        { std::string(79, 'x') + " .more", std::string(79, 'x') },
        { std::string(79, 'y') + "\xC3\xA9z", std::string(79, 'y') + "\xC3\xA9" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(sanitize_entry_name(c.typed), c.expected) << c.typed;
}

TEST(FilterNameChars, appends_to_the_output)
{
    std::string out = "x";
    filter_name_chars("a\x01:b/c\n", out);
    EXPECT_EQ(out, "xab c");
}

TEST(UniqueChildName, appends_the_first_free_number)
{
    TestFolder folder;
    folder.make_dir("Paper");
    folder.make_file("Paper 2");
    folder.make_file("Report.tex");
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "Dangling");
    EXPECT_EQ(unique_child_name(folder.path(), "Paper"), "Paper 3");
    EXPECT_EQ(unique_child_name(folder.path(), "Report.tex"), "Report.tex 2");
    EXPECT_EQ(unique_child_name(folder.path(), "Free"), "Free");
    EXPECT_EQ(unique_child_name(folder.path(), "Dangling"), "Dangling") << "a link to nothing counts as free";
}
