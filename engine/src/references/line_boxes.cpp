#include "references/line_boxes.h"
#include "references/latex_text.h"
#include <algorithm>
#include <optional>

namespace fenk::engine {

namespace {

std::string collapsed(std::string_view text)
{
    std::string out;
    append_collapsed(out, text);
    while (out.ends_with(' '))
        out.pop_back();
    return out;
}

// Enough of the window's start or end to find the line it lies in, without reaching into the next line.
constexpr std::size_t probe_length = 16;
// How far the page's text and its lines' text may differ in length over a window (hyphens, blanks).
constexpr std::size_t slack = 4;

}

std::vector<TextBox> group_lines(std::vector<TextBox> const& words)
{
    std::vector<TextBox> lines;
    TextBox const* previous = nullptr;
    for (auto const& word : words) {
        auto const middle = (word.top + word.bottom) / 2;
        if (previous && word.left >= previous->left && middle >= lines.back().top && middle <= lines.back().bottom) {
            auto& line = lines.back();
            line.text += ' ' + word.text;
            line.right = std::max(line.right, word.right);
            line.top = std::min(line.top, word.top);
            line.bottom = std::max(line.bottom, word.bottom);
        } else {
            lines.push_back(word);
        }
        previous = &word;
    }
    return lines;
}

std::vector<TextBox> lines_covering(std::string_view window_text, std::vector<TextBox> const& lines)
{
    auto const window = collapsed(window_text);
    if (window.empty())
        return {};
    std::vector<std::string> texts;
    for (auto const& line : lines)
        texts.push_back(collapsed(line.text));
    auto const head = window.substr(0, std::min(probe_length, window.size()));
    // The start is found by its text; the end by length from there, since a window's last words may well occur
    // earlier on the page too.
    std::optional<std::size_t> first, last;
    std::size_t reached = 0; // Characters of the window covered by lines `first` to `index`.
    for (std::size_t index = 0; index < texts.size() && !last; ++index) {
        auto const& text = texts[index];
        if (text.empty())
            continue;
        if (!first) {
            // The head may run across a line break, which the page's text holds as one blank.
            auto const next = index + 1 < texts.size() ? texts[index + 1] : std::string();
            auto const at = (text + ' ' + next).find(head);
            if (at == std::string::npos || at >= text.size())
                continue;
            first = index;
            reached = text.size() - at;
        } else {
            reached += 1 + text.size();
        }
        if (reached + slack >= window.size())
            last = index;
    }
    std::vector<TextBox> covered;
    if (first && last) {
        covered.assign(lines.begin() + static_cast<std::ptrdiff_t>(*first),
            lines.begin() + static_cast<std::ptrdiff_t>(*last) + 1);
        return covered;
    }
    for (std::size_t index = 0; index < texts.size(); ++index)
        if (texts[index].size() >= probe_length && window.find(texts[index]) != std::string::npos)
            covered.push_back(lines[index]);
    return covered;
}

}
