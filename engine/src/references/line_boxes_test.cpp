#include "references/line_boxes.h"
#include <gtest/gtest.h>

using namespace fenk::engine;

namespace {

std::vector<std::string> texts(std::vector<TextBox> const& boxes)
{
    std::vector<std::string> out;
    for (auto const& box : boxes)
        out.push_back(box.text);
    return out;
}

}

TEST(LineBoxes, groups_words_into_lines_by_position)
{
    std::vector<TextBox> const words = {
        { "Two", 72, 100, 90, 110 }, { "words", 93, 101, 120, 111 }, { "Next", 72, 114, 95, 124 }, // Below: a new line.
        { "line", 98, 114, 115, 124 },
        { "Column", 300, 115, 340, 125 }, // Further on at the same height: the same line.
        { "Back", 72, 114, 90, 124 }, // Back to the left: a new line.
    };
    auto const lines = group_lines(words);
    EXPECT_EQ(texts(lines), (std::vector<std::string> { "Two words", "Next line Column", "Back" }));
    EXPECT_EQ(lines[0].left, 72);
    EXPECT_EQ(lines[0].right, 120);
    EXPECT_EQ(lines[0].top, 100);
    EXPECT_EQ(lines[0].bottom, 111);
}

TEST(LineBoxes, finds_the_lines_from_the_window_start_to_its_end)
{
    std::vector<TextBox> lines;
    for (auto const* text : { "Header of the page", "The first line of text", "goes on in the second line",
             "and ends in the third", "Footer 12" })
        lines.push_back({ text, 0, 0, 0, 0 });
    struct Case {
        std::string window;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        { "first line of text goes on in the second", { "The first line of text", "goes on in the second line" } },
        // Starting near a line's end: the start runs across the break.
        { "text goes on in the  second line and ends",
            { "The first line of text", "goes on in the second line", "and ends in the third" } },
        { "in the second", { "goes on in the second line" } },
        { "", {} },
        { "words that are nowhere on the page", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(texts(lines_covering(c.window, lines)), c.expected) << c.window;

    // Repeated text: the end is where the window's length reaches, not the first line that holds its last words.
    std::vector<TextBox> const repeated(3, TextBox { "the same words here", 0, 0, 0, 0 });
    EXPECT_EQ(lines_covering("here the same words here the same words", repeated).size(), 3u);
}
