#include "base/confine.h"
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <variant>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

// root/ with main.tex, chapters/one.tex, a/b.tex, links "out" to a folder beside the root, "inner" to chapters and
// "secret-link" to a file outside, and a sibling "root-extra" whose name begins with the root's name.
struct Layout {
    fs::path base;
    fs::path root;
    Layout()
    {
        base = fs::canonical(fs::temp_directory_path()) / ("fenk-confine-" + std::to_string(::getpid()));
        fs::remove_all(base);
        root = base / "root";
        fs::create_directories(root / "chapters");
        fs::create_directories(root / "a");
        fs::create_directories(base / "root-extra");
        fs::create_directories(base / "outside");
        std::ofstream(root / "main.tex") << "x";
        std::ofstream(root / "chapters" / "one.tex") << "x";
        std::ofstream(root / "a" / "b.tex") << "x";
        std::ofstream(base / "root-extra" / "secret.tex") << "x";
        std::ofstream(base / "outside" / "secret.txt") << "x";
        fs::create_directory_symlink(base / "outside", root / "out");
        fs::create_directory_symlink(root / "chapters", root / "inner");
        fs::create_symlink(base / "outside" / "secret.txt", root / "secret-link");
    }
    ~Layout() { fs::remove_all(base); }
};

// A path of `bytes` bytes whose names are 200 bytes long at most.
std::string long_path(std::size_t bytes)
{
    std::string path;
    while (path.size() < bytes) {
        if (!path.empty())
            path += '/';
        path += std::string(std::min<std::size_t>(200, bytes - path.size()), 'a');
    }
    return path;
}
}

TEST(ResolveInRoot, confines_paths_to_the_root_before_and_after_links)
{
    Layout const layout;
    auto const& root = layout.root;
    struct Case {
        std::string relative;
        MustExist must_exist;
        std::variant<fs::path, std::string> expected; // a path below the root, or the error text
    };
    Case const cases[] = {
        { "", MustExist::Yes, fs::path() },
        { ".", MustExist::Yes, fs::path() },
        { "main.tex", MustExist::Yes, fs::path("main.tex") },
        { "a/b.tex", MustExist::Yes, fs::path("a/b.tex") },
        { "a//./b.tex", MustExist::Yes, fs::path("a/b.tex") },
        { "./chapters/../main.tex", MustExist::Yes, fs::path("main.tex") },
        { "missing/../main.tex", MustExist::Yes, fs::path("main.tex") },
        { "inner/one.tex", MustExist::Yes, fs::path("chapters/one.tex") },
        { "a/../b", MustExist::No, fs::path("b") },
        { "missing/../b", MustExist::No, fs::path("b") },
        { "new/deeper/file.tex", MustExist::No, fs::path("new/deeper/file.tex") },
        { "inner/new/x.tex", MustExist::No, fs::path("chapters/new/x.tex") },
        { "missing.tex", MustExist::Yes, std::string("file not found") },
        { "a/missing.tex", MustExist::Yes, std::string("file not found") },
        { "../x", MustExist::No, std::string("path escapes the project root") },
        { "a/../../x", MustExist::No, std::string("path escapes the project root") },
        { "../root-extra/secret.tex", MustExist::Yes, std::string("path escapes the project root") },
        { "/etc/passwd", MustExist::Yes, std::string("path escapes the project root") },
        { "out", MustExist::Yes, std::string("path escapes the project root") },
        { "out/secret.txt", MustExist::Yes, std::string("path escapes the project root") },
        { "out/new.tex", MustExist::No, std::string("path escapes the project root") },
        { "out/not-yet/new.tex", MustExist::No, std::string("path escapes the project root") },
        { "secret-link", MustExist::Yes, std::string("path escapes the project root") },
        { long_path(4096), MustExist::No, fs::path(long_path(4096)) },
        { long_path(4097), MustExist::No, std::string("path is too long") },
        { std::string(255, 'a'), MustExist::No, fs::path(std::string(255, 'a')) },
        { "new/" + std::string(256, 'a') + "/x.tex", MustExist::No, std::string("path is too long") },
        { std::string(4000, 'a'), MustExist::No, std::string("path is too long") },
        { std::string("main.tex\0.bak", 13), MustExist::No, std::string("path must not contain U+0000") },
        { std::string("out\0/../main.tex", 16), MustExist::Yes, std::string("path must not contain U+0000") },
        { [] {
             std::string s;
             for (int i = 0; i < 1366; ++i)
                 s += "\xE2\x82\xAC";
             return s;
         }(),
            MustExist::No, std::string("path is too long") },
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

TEST(ResolveInRoot, errors_carry_the_kind_a_caller_answers_by)
{
    Layout const layout;
    EXPECT_EQ(resolve_in_root(layout.root, "../x", MustExist::No).error().kind, ErrorKind::Denied);
    EXPECT_EQ(resolve_in_root(layout.root, "missing.tex", MustExist::Yes).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(
        resolve_in_root(layout.root, std::string(4097, 'a'), MustExist::No).error().kind, ErrorKind::InvalidInput);
}

TEST(ConfinePath, takes_an_absolute_path_that_lies_inside_the_root)
{
    Layout const layout;
    auto const inside = confine_path(layout.root, layout.root / "sub/../main.tex", MustExist::Yes);
    ASSERT_TRUE(inside) << inside.error().text;
    EXPECT_EQ(*inside, layout.root / "main.tex");
    EXPECT_EQ(confine_path(layout.root, layout.base / "root-extra/secret.tex", MustExist::Yes).error().text,
        "path escapes the project root");
}

TEST(LiesInside, compares_whole_components)
{
    EXPECT_TRUE(lies_inside("/a/b", "/a/b"));
    EXPECT_TRUE(lies_inside("/a/b/c", "/a/b"));
    EXPECT_TRUE(lies_inside("/a/b/c", "/a/b/"));
    EXPECT_FALSE(lies_inside("/a/bc", "/a/b"));
    EXPECT_FALSE(lies_inside("/a", "/a/b"));
    EXPECT_FALSE(lies_inside("/a/b/../c", "/a/b"));
}

TEST(NormaliseLexically, drops_dot_steps_and_never_climbs_above_its_start)
{
    struct Case {
        fs::path input;
        fs::path expected;
    };
    Case const cases[] = {
        { "a/./b/../c", "a/c" },
        { "/..", "/" },
        { "/root/../../x", "/x" },
        { "../a", "a" },
        { "/p/sub/../main.tex", "/p/main.tex" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(normalise_lexically(c.input), c.expected) << c.input;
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
