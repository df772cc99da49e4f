/*
 * Checks that short pieces join the next, that text of blanks alone gives no passage, that cuts
 * fall at sentence ends within the limit, and that a run with no blank falls back to byte cuts.
 */
#include "references/passages.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

TEST(SplitPassages, cuts_at_blank_lines_joins_short_pieces_and_bounds_the_length)
{
    EXPECT_EQ(
        split_passages(
            "Title\n\nA first paragraph that is long enough to stand.\n  \nSecond\nline of it, also long enough."),
        (std::vector<std::string> {
            "Title A first paragraph that is long enough to stand.", "Second line of it, also long enough." }));
    EXPECT_EQ(split_passages(" \n\n "), std::vector<std::string> {});

    std::string long_text;
    for (int index = 0; index < 100; ++index)
        long_text += "Sentence number " + std::to_string(index) + " ends here. ";
    auto const passages = split_passages(long_text, 200);
    ASSERT_GT(passages.size(), 10u);
    for (auto const& passage : passages) {
        EXPECT_LE(passage.size(), 200u);
        EXPECT_TRUE(passage.ends_with(".")) << passage;
    }
    // 502 bytes with no blank or sentence end: cuts at 200 and 200 leave 102, and the two-byte ü
    // stays whole in the last piece.
    auto const unbroken = split_passages(std::string(500, 'x') + "ü", 200);
    ASSERT_EQ(unbroken.size(), 3u);
    EXPECT_EQ(unbroken[0].size(), 200u);
}
