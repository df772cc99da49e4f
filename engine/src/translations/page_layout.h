#pragma once
// What the test translator puts on a page, as PDF content operators: pure functions of text and page size.
#include <string>
#include <string_view>
#include <vector>

namespace fenk::engine {

// "[<lang>]" on the first line, then the page's text lines wrapped to the page width in Helvetica. The font
// shrinks (down to 4 pt) until every line fits; lines that still do not fit are left off.
std::string translated_page_content(std::string_view lang, std::string_view page_text, double width, double height);

// A word of the original page, its box in points from the page's top-left corner.
struct PlacedWord {
    std::string text; // UTF-8.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The original page's picture ("/Im1") over the whole page, and its words as invisible text at their places so the
// page can still be searched and its text extracted.
std::string original_page_content(double width, double height, std::vector<PlacedWord> const&);

}
