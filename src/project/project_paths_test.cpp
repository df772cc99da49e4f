/*
 * Tests for the name helpers: a table of typed names run through sanitize_entry_name, the append
 * behaviour of filter_name_chars, and unique_child_name against a real temporary folder holding a
 * folder, two files and a dangling link.
 */
#include "lib/test_support/test_folder.h"
#include "project/project_paths.h"
#include <gtest/gtest.h>

using namespace fenk;
namespace fs = std::filesystem;

TEST(SanitizeEntryName, cleans_typed_names_into_one_entry_name)
{
    // Over-long input comes back as 80 characters, so the cases show sanitize_entry_name caps a
    // name at 80 code points.
    std::string const eighty(80, 'x');
    struct Case {
        std::string typed;
        std::string expected;
    };
    // The last two cases trim after the cut: 79 'x' plus " .more" cut to 80 code points ends in a
    // space, which is dropped, leaving 79 'x'; a two-byte character after 79 'y' counts as one
    // code point, so it is the 80th and is kept whole while the "z" is cut.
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
