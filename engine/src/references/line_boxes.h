#pragma once
// Where a passage's text sits on its page: the boxes of its text lines, which the reader falls back on when it
// cannot find the passage by its text.
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// In PDF points from the page's top-left corner.
struct TextBox {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Words in reading order, as lines: a word starts a new line when it goes back to the left or does not overlap the
// current line vertically. A line's text is its words joined by blanks.
std::vector<TextBox> group_lines(std::vector<TextBox> const& words);

// The lines a window of a page's text covers, in page order: from the line holding its start to the line its length
// reaches. Without its start, the lines whose whole text lies in the window. White space is compared collapsed.
std::vector<TextBox> lines_covering(std::string_view window, std::vector<TextBox> const& lines);

}
