/*
 * Tests resolve_in_root and lies_inside against a real folder layout that is built per process id
 * under the canonical temporary folder. Each case pairs a relative path and target with either the
 * resolved path or the exact error text. is_inside_git_folder is checked with plain path strings.
 */
#include "fs/confine.h"
#include "fs/files.h"
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fenk::engine;
namespace fs = std::filesystem;

namespace {

// root/ with main.tex, chapters/one.tex, a link "out" to a folder beside the root, and a sibling "root-extra"
// whose name begins with the root's name.
struct Layout {
    fs::path base;
    fs::path root;
    Layout()
    {
        // The temporary folder is canonicalised because resolve_in_root returns canonical paths,
        // and every expected value is built from this base.
        base = fs::canonical(fs::temp_directory_path()) / ("fenk-confine-" + std::to_string(::getpid()));
        // Clears anything left at this name by a process with the same id before building.
        fs::remove_all(base);
        root = base / "root";
        fs::create_directories(root / "chapters");
        fs::create_directories(base / "root-extra");
        fs::create_directories(base / "outside");
        std::ofstream(root / "main.tex") << "x";
        std::ofstream(root / "chapters" / "one.tex") << "x";
        std::ofstream(base / "root-extra" / "secret.tex") << "x";
        // The two links test both directions: "out" leaves the root and must be refused, while
        // "inner" stays inside and must resolve to its target.
        fs::create_directory_symlink(base / "outside", root / "out");
        fs::create_directory_symlink(root / "chapters", root / "inner");
    }
    ~Layout() { fs::remove_all(base); }
};

}

TEST(ResolveInRoot, confines_every_path_to_the_root)
{
    Layout const layout;
    auto const& root = layout.root;
    struct Case { std::string relative; Target target; std::variant<fs::path, std::string> expected; };
    // The empty path resolves to the root itself. "a/../main.tex" passes although "a" does not
    // exist, because ".." is applied lexically first. The 4096 and 4097 rows sit on either side of
    // relative_path_limit.
    Case const cases[] = {
        { "main.tex", Target::MustExist, root / "main.tex" },
        { "", Target::MustExist, root },
        { "./chapters/../main.tex", Target::MustExist, root / "main.tex" },
        { "a/../main.tex", Target::MustExist, root / "main.tex" },
        { "inner/one.tex", Target::MustExist, root / "chapters" / "one.tex" },
        { "new/deeper/file.tex", Target::MayBeMissing, root / "new" / "deeper" / "file.tex" },
        { "missing.tex", Target::MustExist, std::string("file not found") },
        { "../x", Target::MayBeMissing, std::string("path escapes the project root") },
        { "a/../../x", Target::MayBeMissing, std::string("path escapes the project root") },
        { "../root-extra/secret.tex", Target::MustExist, std::string("path escapes the project root") },
        { "/etc/passwd", Target::MustExist, std::string("path escapes the project root") },
        { "out", Target::MustExist, std::string("path escapes the project root") },
        { "out/new.tex", Target::MayBeMissing, std::string("path escapes the project root") },
        { "out/deeper/new.tex", Target::MayBeMissing, std::string("path escapes the project root") },
        { std::string(4096, 'a'), Target::MayBeMissing, root / std::string(4096, 'a') },
        { std::string(4097, 'a'), Target::MayBeMissing, std::string("path is too long") },
    };
    for (auto const& c : cases) {
        auto const resolved = resolve_in_root(root, c.relative, c.target);
        // Only the first 40 characters label a failure, which keeps the 4097-byte case readable.
        auto const shown = c.relative.substr(0, 40);
        if (auto const* path = std::get_if<fs::path>(&c.expected)) {
            // ASSERT ends the test on an unexpected failure before *resolved is read.
            ASSERT_TRUE(resolved) << shown << ": " << resolved.error().text;
            EXPECT_EQ(*resolved, *path) << shown;
        } else {
            ASSERT_FALSE(resolved) << shown;
            EXPECT_EQ(resolved.error().text, std::get<std::string>(c.expected)) << shown;
        }
    }
}

TEST(LiesInside, compares_whole_components)
{
    EXPECT_TRUE(lies_inside("/a/b", "/a/b"));
    EXPECT_TRUE(lies_inside("/a/b/c", "/a/b"));
    EXPECT_TRUE(lies_inside("/a/b/c", "/a/b/"));
    EXPECT_FALSE(lies_inside("/a/bc", "/a/b"));
    EXPECT_FALSE(lies_inside("/a", "/a/b"));
    // ".." is applied before comparing, so this path is really "/a/c".
    EXPECT_FALSE(lies_inside("/a/b/../c", "/a/b"));
}

TEST(IsInsideGitFolder, catches_git_in_any_letter_case_below_the_root)
{
    EXPECT_TRUE(is_inside_git_folder("/r/.git/hooks/pre-commit", "/r"));
    EXPECT_TRUE(is_inside_git_folder("/r/sub/.GIT/config", "/r"));
    EXPECT_FALSE(is_inside_git_folder("/r/.gitignore", "/r"));
    // As many components as the root has are skipped, so a root that itself sits under ".git" is
    // not caught.
    EXPECT_FALSE(is_inside_git_folder("/home/.git/r/main.tex", "/home/.git/r"));
}
