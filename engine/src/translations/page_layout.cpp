#include "translations/page_layout.h"
#include "translations/pdf_writer.h"
#include <algorithm>
#include <cstdio>

namespace fenk::engine {

static std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

static double text_width(std::string_view win_ansi, double size) { return helvetica_width(win_ansi) * size / 1000.0; }

// Greedy wrapping at blanks; a word wider than the line is cut between characters.
static std::vector<std::string> wrap(std::string const& line, double size, double limit)
{
    std::vector<std::string> lines;
    std::string current;
    std::size_t start = 0;
    while (start <= line.size()) {
        auto const blank = std::min(line.find(' ', start), line.size());
        std::string word = line.substr(start, blank - start);
        start = blank + 1;
        auto candidate = current.empty() ? word : current + " " + word;
        if (text_width(candidate, size) <= limit) {
            current = std::move(candidate);
            continue;
        }
        if (!current.empty())
            lines.push_back(std::move(current));
        current.clear();
        while (!word.empty() && text_width(word, size) > limit) {
            std::size_t fits = 1;
            while (fits < word.size() && text_width(std::string_view(word).substr(0, fits + 1), size) <= limit)
                ++fits;
            lines.push_back(word.substr(0, fits));
            word.erase(0, fits);
        }
        current = std::move(word);
    }
    lines.push_back(std::move(current));
    return lines;
}

std::string translated_page_content(std::string_view lang, std::string_view page_text, double width, double height)
{
    std::vector<std::string> source { to_win_ansi("[" + std::string(lang) + "]") };
    std::size_t start = 0;
    while (start < page_text.size()) {
        auto const end = std::min(page_text.find('\n', start), page_text.size());
        source.push_back(to_win_ansi(page_text.substr(start, end - start)));
        start = end + 1;
    }
    while (source.size() > 1 && source.back().find_first_not_of(' ') == std::string::npos)
        source.pop_back();

    double const margin = std::min(50.0, std::min(width, height) / 10);
    double const limit = std::max(1.0, width - 2 * margin);
    double const room = std::max(1.0, height - 2 * margin);
    double size = 11;
    std::vector<std::string> lines;
    while (true) {
        lines.clear();
        for (auto const& line : source) {
            auto wrapped = wrap(line, size, limit);
            lines.insert(lines.end(), wrapped.begin(), wrapped.end());
        }
        if (lines.size() * size * 1.2 <= room || size <= 4)
            break;
        size = std::max(4.0, size - 0.5);
    }
    auto const fitting = static_cast<std::size_t>(std::max(1.0, room / (size * 1.2)));
    if (lines.size() > fitting)
        lines.resize(fitting); // FIXME: a page of more text than fits at 4 pt loses its end.

    std::string content = "BT /F1 " + number(size) + " Tf " + number(size * 1.2) + " TL " + number(margin) + " "
        + number(height - margin - size) + " Td\n";
    for (std::size_t index = 0; index < lines.size(); ++index)
        content += (index == 0 ? "" : "T* ") + pdf_string(lines[index]) + " Tj\n";
    return content + "ET\n";
}

std::string original_page_content(double width, double height, std::vector<PlacedWord> const& words)
{
    std::string content = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im1 Do Q\n";
    if (words.empty())
        return content;
    content += "BT 3 Tr\n"; // Render mode 3: neither filled nor stroked, only there to be found.
    for (auto const& word : words) {
        auto const text = to_win_ansi(word.text);
        if (text.empty() || word.height <= 0)
            continue;
        double const size = word.height;
        double const natural = text_width(text, size);
        double const scale = natural > 0 && word.width > 0 ? 100 * word.width / natural : 100;
        content += "/F1 " + number(size) + " Tf " + number(scale) + " Tz 1 0 0 1 " + number(word.x) + " "
            + number(height - word.y - word.height * 0.8) + " Tm " + pdf_string(text) + " Tj\n";
    }
    return content + "ET\n";
}

}
