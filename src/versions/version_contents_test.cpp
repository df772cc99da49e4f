/*
 * Reads diffs and file texts back from versions saved with the real save_version and git, plus the
 * hash validator's bounds. TwoVersions builds a two-version history that most tests share, and the
 * error test sends requests with one fault at a time to show the order of the checks. A runner
 * whose search path is an empty folder stands for a machine without git.
 */
#include "versions/save_version.h"
#include "versions/version_contents.h"
#include "versions/version_test_support.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

namespace {

// The first version holds chapters/intro.tex as "Hello\n"; the second changes that line and adds
// refs.bib, so both the diff and the parent's text are known in advance.
struct TwoVersions : HistoryFixture {
    std::string first;
    std::string second;
    TwoVersions()
    {
        folder.make_file("paper/chapters/intro.tex", "Hello\n");
        // save_version answers with JSON, and the new version's hash sits under version.hash.
        first = save_version(root_text, "one", base_dir, git).value()["version"]["hash"];
        folder.make_file("paper/chapters/intro.tex", "Hello, world\n");
        folder.make_file("paper/refs.bib", "@book{a}\n");
        second = save_version(root_text, "two", base_dir, git).value()["version"]["hash"];
    }
};

}

TEST(VersionHash, accepts_seven_to_forty_hexadecimal_digits_in_either_case)
{
    for (std::string_view hash : { "abcdef0", "ABCDEF0", "0123456789abcdef0123456789abcdef01234567" })
        EXPECT_TRUE(is_valid_version_hash(hash)) << hash;
    // "abcdef" and the 41-digit string sit one outside each length bound; each of the others
    // carries a character that is not a hex digit.
    for (std::string_view hash : { "abcdef", "0123456789abcdef0123456789abcdef012345678", "abcdefg", "abcd ef0",
             "HEAD~1", "abcdef0^", "abcdef\xC3\xA9" })
        EXPECT_FALSE(is_valid_version_hash(hash)) << hash;
}

TEST(VersionContents, checks_the_hash_then_the_path_then_the_history)
{
    HistoryFixture fixture;
    EXPECT_EQ(
        version_diff(fixture.root_text, fixture.base_dir, "abc", fixture.git).error().text, "invalid version hash");
    EXPECT_EQ(
        version_file(fixture.root_text, fixture.base_dir, "abc", "", fixture.git).error().text, "invalid version hash");
    // The hash is valid here and no history exists, yet the path error wins, which shows the path
    // is checked before the history.
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, "abcdef0", "///", fixture.git).error().text,
        "invalid file path");
    EXPECT_EQ(
        version_file_before(fixture.root_text, fixture.base_dir, "abcdef0", "a/../b.tex", fixture.git).error().text,
        "invalid file path");
    // Hash valid and no path to check, so only now does the missing history surface.
    EXPECT_EQ(version_diff(fixture.root_text, fixture.base_dir, "abcdef0", fixture.git).error().text,
        "no version history for this folder");
    EXPECT_EQ(version_file_before(fixture.root_text, fixture.base_dir, "abcdef0", "a.tex", fixture.git).error().text,
        "no version history for this folder");
}

TEST(VersionContents, diff_gives_statistics_and_patch_without_a_header)
{
    TwoVersions history;
    auto diff = version_diff(history.root_text, history.base_dir, history.second, history.git);
    ASSERT_TRUE(diff) << diff.error().text;
    // The stat block comes first because --format= empties the commit header, and paths are
    // relative to the project folder.
    EXPECT_TRUE(diff->starts_with(" chapters/intro.tex | 2 +-\n")) << *diff;
    EXPECT_NE(diff->find("diff --git a/chapters/intro.tex b/chapters/intro.tex"), std::string::npos);
    EXPECT_NE(diff->find("+Hello, world\n"), std::string::npos);
    EXPECT_EQ(diff->find("Author:"), std::string::npos);
}

TEST(VersionContents, file_reads_a_version_s_text_and_fails_with_git_s_words_for_a_missing_one)
{
    TwoVersions history;
    std::string upper = history.first;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // An uppercase seven-digit prefix of the first hash still resolves, and a leading "/" on the
    // path reaches the same file.
    EXPECT_EQ(version_file(history.root_text, history.base_dir, upper.substr(0, 7), "/chapters/intro.tex", history.git)
                  .value(),
        "Hello\n");
    auto missing = version_file(history.root_text, history.base_dir, history.first, "refs.bib", history.git);
    ASSERT_FALSE(missing);
    // refs.bib did not exist in the first version, so the error is git's own message, which names
    // the path.
    EXPECT_NE(missing.error().text.find("refs.bib"), std::string::npos) << missing.error().text;
}

TEST(VersionContents, file_before_is_the_parent_s_text_or_empty)
{
    TwoVersions history;
    auto before = [&](std::string const& hash, std::string const& path) {
        return version_file_before(history.root_text, history.base_dir, hash, path, history.git).value();
    };
    EXPECT_EQ(before(history.second, "chapters/intro.tex"), "Hello\n");
    EXPECT_EQ(before(history.second, "refs.bib"), "") << "added by the version";
    EXPECT_EQ(before(history.first, "chapters/intro.tex"), "") << "the first version has no parent";

    // An empty search path means no git program is found, the one failure version_file_before
    // returns as an error.
    GitRunner missing;
    missing.search_path = history.folder.make_dir("no-git").string();
    EXPECT_EQ(
        version_file_before(history.root_text, history.base_dir, history.second, "refs.bib", missing).error().text,
        "git is not installed — version snapshots need git");
}

TEST(VersionContents, binary_content_comes_back_with_replacement_characters)
{
    HistoryFixture fixture;
    fixture.folder.make_file("paper/image.bin", std::string("\x89PNG\0\xff", 6));
    auto hash = save_version(fixture.root_text, "", fixture.base_dir, fixture.git).value()["version"]["hash"];
    // Six stored bytes come back as ten, so the text returned for binary content is not a
    // byte-for-byte copy.
    EXPECT_EQ(version_file(fixture.root_text, fixture.base_dir, hash, "image.bin", fixture.git).value(),
        std::string("\xEF\xBF\xBDPNG\0\xEF\xBF\xBD", 10));
}
