#include "agent/unified_diff.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(UnifiedDiff, shows_each_change_with_three_lines_of_context)
{
    struct Case {
        char const* name;
        std::string before;
        std::string after;
        bool created;
        std::string expected;
        std::size_t added;
        std::size_t removed;
    };
    Case const cases[] = {
        { "a line changed in the middle", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nfive\n6\n7\n8\n9\n", false,
            "--- a/m.tex\n+++ b/m.tex\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n", 1, 1 },
        { "a line added after the first", "\\documentclass{article}\nx\n", "\\documentclass{article}\n% note\nx\n",
            false, "--- a/m.tex\n+++ b/m.tex\n@@ -1,2 +1,3 @@\n \\documentclass{article}\n+% note\n x\n", 1, 0 },
        { "a new file", "", "# Note\n\nText\n", true,
            "--- /dev/null\n+++ b/m.tex\n@@ -0,0 +1,3 @@\n+# Note\n+\n+Text\n", 3, 0 },
        { "a last line without line feed", "a\nb", "a\nc", false,
            "--- a/m.tex\n+++ b/m.tex\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end "
            "of file\n",
            1, 1 },
        { "two changes far apart make two hunks", "a\n1\n2\n3\n4\n5\n6\n7\n8\nb\n", "A\n1\n2\n3\n4\n5\n6\n7\n8\nB\n",
            false,
            "--- a/m.tex\n+++ b/m.tex\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -7,4 +7,4 @@\n 6\n 7\n 8\n-b\n+B\n", 2,
            2 },
        { "nothing changed", "same\n", "same\n", false, "--- a/m.tex\n+++ b/m.tex\n", 0, 0 },
    };
    for (auto const& c : cases) {
        auto const diff = unified_diff("m.tex", c.before, c.after, c.created);
        EXPECT_EQ(diff.unified, c.expected) << c.name;
        EXPECT_EQ(diff.added_lines, c.added) << c.name;
        EXPECT_EQ(diff.removed_lines, c.removed) << c.name;
        EXPECT_FALSE(diff.truncated) << c.name;
    }
}

TEST(UnifiedDiff, is_cut_at_a_hunk_boundary_but_counts_the_whole_change)
{
    // Forty changed lines, each ten lines apart: forty hunks of eight lines, of which six fit in fifty lines.
    std::string before, after;
    for (int i = 0; i < 400; ++i) {
        before += "line " + std::to_string(i) + "\n";
        after += (i % 10 == 5 ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    auto const diff = unified_diff("big.tex", before, after, false, { .lines = 50, .characters = 40000 });
    EXPECT_TRUE(diff.truncated);
    EXPECT_EQ(diff.added_lines, 40u);
    EXPECT_EQ(diff.removed_lines, 40u);
    // Whole hunks only: the last shown line closes a hunk's context.
    EXPECT_EQ(diff.unified.back(), '\n');
    EXPECT_NE(diff.unified.find("changed 55"), std::string::npos);
    EXPECT_EQ(diff.unified.find("changed 65"), std::string::npos);
}

TEST(UnifiedDiff, cuts_a_single_huge_hunk_at_a_line_end)
{
    std::string after;
    for (int i = 0; i < 1000; ++i)
        after += "a new line of text number " + std::to_string(i) + "\n";
    auto const diff = unified_diff("new.md", "", after, true, { .lines = 400, .characters = 2000 });
    EXPECT_TRUE(diff.truncated);
    EXPECT_EQ(diff.added_lines, 1000u);
    EXPECT_LE(diff.unified.size(), 2100u);
    EXPECT_EQ(diff.unified.back(), '\n');
}
