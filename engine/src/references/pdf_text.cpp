#include "references/pdf_text.h"
#include "base/text.h"
#include "db/cjk_tokenizer.h"
#include "references/latex_text.h"
#include "references/reference_identity.h"
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>

namespace fenk::engine {

namespace {

std::string utf8(poppler::ustring const& text)
{
    auto const bytes = text.to_utf8();
    std::string out(bytes.begin(), bytes.end());
    return out.find_first_not_of(" \t\r\n\f\v") == std::string::npos ? std::string() : out;
}

std::u32string code_points(poppler::ustring const& text)
{
    std::u32string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t unit = text[at];
        if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000)
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++at] - 0xDC00);
        out += unit;
    }
    return out;
}

// A metadata value as text: blank is "".
std::string metadata_value(poppler::ustring const& text)
{
    auto const value = metadata_text(code_points(text));
    return trim_white_space(value).empty() ? std::string() : value;
}

bool is_white(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains_word(std::string_view lowered, std::string_view word)
{
    for (auto at = lowered.find(word); at != std::string_view::npos; at = lowered.find(word, at + 1)) {
        auto const before = at == 0 || !std::isalnum(static_cast<unsigned char>(lowered[at - 1]));
        auto const end = at + word.size();
        if (before && (end == lowered.size() || !std::isalnum(static_cast<unsigned char>(lowered[end]))))
            return true;
    }
    return false;
}

std::string xml_text(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '<') { // Markup inside a value (a nested element) is not text.
            auto const close = text.find('>', at);
            at = close == std::string_view::npos ? text.size() : close + 1;
            continue;
        }
        if (text[at] != '&') {
            out += text[at++];
            continue;
        }
        auto const end = text.find(';', at);
        if (end == std::string_view::npos || end - at > 10) {
            out += text[at++];
            continue;
        }
        auto const entity = text.substr(at + 1, end - at - 1);
        static constexpr std::pair<std::string_view, char> named[]
            = { { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' } };
        if (auto const found = std::ranges::find(named, entity, &std::pair<std::string_view, char>::first);
            found != std::end(named)) {
            out += found->second;
        } else if (auto const code = character_reference(entity)) {
            append_utf8(out, *code);
        }
        at = end + 1;
    }
    return std::string(trim_white_space(out));
}

// The content of the first element `name` ("dc:creator") in the packet, or its attribute form's value.
std::optional<std::string_view> xmp_element(std::string_view xmp, std::string_view name)
{
    auto const open = std::string("<") + std::string(name);
    for (auto at = xmp.find(open); at != std::string_view::npos; at = xmp.find(open, at + 1)) {
        auto const after = at + open.size();
        if (after >= xmp.size() || (xmp[after] != '>' && xmp[after] != ' ' && xmp[after] != '\n'))
            continue;
        auto const start = xmp.find('>', after);
        auto const end = xmp.find(std::string("</") + std::string(name), after);
        if (start == std::string_view::npos || end == std::string_view::npos || end < start)
            return std::nullopt;
        return xmp.substr(start + 1, end - start - 1);
    }
    auto const attribute = std::string(name) + "=\"";
    if (auto const at = xmp.find(attribute); at != std::string_view::npos) {
        auto const start = at + attribute.size();
        auto const end = xmp.find('"', start);
        if (end != std::string_view::npos)
            return xmp.substr(start, end - start);
    }
    return std::nullopt;
}

// The texts of the rdf:li items of an element's content, or its content when it has none.
std::vector<std::string> xmp_items(std::string_view content)
{
    std::vector<std::string> items;
    for (auto at = content.find("<rdf:li"); at != std::string_view::npos; at = content.find("<rdf:li", at + 1)) {
        auto const start = content.find('>', at);
        auto const end = content.find("</rdf:li>", at);
        if (start == std::string_view::npos || end == std::string_view::npos || end < start)
            break;
        if (auto text = xml_text(content.substr(start + 1, end - start - 1)); !text.empty())
            items.push_back(std::move(text));
    }
    if (items.empty())
        if (auto text = xml_text(content); !text.empty())
            items.push_back(std::move(text));
    return items;
}

std::optional<int> leading_year(std::string_view text)
{
    if (text.size() < 4 || !std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto const year = std::stoi(std::string(text.substr(0, 4)));
    return year >= 1400 && year <= 2200 ? std::optional(year) : std::nullopt;
}

struct SizedWord {
    TextBox box;
    double size = 0;
    bool bold = false;
};

// "April 3, 2007", "2007-04-03", "3. März 2007": a date above a title, not the title.
bool date_line(std::string_view line)
{
    auto const text = lower_ascii(trim_white_space(line));
    static constexpr std::string_view months[] = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct",
        "nov", "dec", "mär", "mai", "okt", "dez" };
    std::size_t words = 0;
    bool month = false;
    bool digits = false;
    for (std::size_t at = 0; at < text.size();) {
        auto const end = std::min(text.find(' ', at), text.size());
        auto const word = std::string_view(text).substr(at, end - at);
        if (!word.empty()) {
            ++words;
            month = month || std::ranges::any_of(months, [&](std::string_view name) { return word.starts_with(name); });
            digits = digits || std::ranges::any_of(word, [](char c) { return c >= '0' && c <= '9'; });
        }
        at = end + 1;
    }
    bool const numeric = std::ranges::all_of(text, [](char c) { return std::string_view("0123456789-./ ").find(c) != std::string_view::npos; });
    return digits && ((month && words <= 4) || numeric);
}

std::vector<std::string> byline_names(std::string_view line);

// A line a title page sets apart from its title: a genre, a date, a label ("学校代码：10022"), a status ("（试行）").
bool apart_from_title(std::string_view line) { return genre_line(line) || date_line(line) || label_line(line); }

// A title or byline line with no word in it: a lone letter set large is a drop cap, and a line of signs or a page
// number no title.
bool no_title_text(std::string_view line)
{
    std::size_t letters = 0;
    for (std::size_t at = 0; at < line.size();) {
        auto const c = next_code_point(line, at);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0)
            ++letters;
    }
    return letters < 2;
}

// A word of a scanned title that is a speck the scanner read as a mark (" . "): no word of the title.
bool speck(std::string_view word)
{
    return !word.empty() && std::ranges::all_of(word, [](char c) { return std::string_view(".,'`·").find(c) != std::string_view::npos; });
}

// A title's lines joined: a hyphen at a break joins the word and stays ("Time-" "Sharing" gives "Time-Sharing",
// "Self-" "supervised" "Self-supervised"): titles are set without hyphenating, so it is the compound's own.
void join_title_line(std::string& title, std::string_view line)
{
    std::string words;
    for (auto const word : split_white_space(line))
        if (!speck(word))
            words += (words.empty() ? "" : " ") + std::string(word);
    if (words.empty())
        return;
    if (title.size() > 1 && title.back() == '-' && std::isalpha(static_cast<unsigned char>(title[title.size() - 2]))) {
        title += words;
        return;
    }
    if (!title.empty())
        title += ' ';
    title += words;
}

struct PageTitle {
    std::string text;
    double bottom = 0; // Where its last line ends.
    double size = 0; // Its largest type.
    double smallest = 0; // Its smallest type: a scanner reads a title's words in sizes a little apart.
    bool bold = false; // Set in the body's size, only bolder: what follows it in that size is not bold.
};

// A line with letters and none of them lower case ("EPITAXIS").
bool capitals_only(std::string_view line)
{
    return std::ranges::any_of(line, [](char c) { return c >= 'A' && c <= 'Z'; })
        && std::ranges::none_of(line, [](char c) { return c >= 'a' && c <= 'z'; });
}

// Page 1's first bold lines at the top, for a page whose title is set in the body's size, only bolder: its first
// line and the bold lines right under it, a subtitle after a title in capitals ("EPITAXIS" / "Growing Crystals …").
PageTitle bold_title_lines(std::vector<SizedWord> const& words, double page_height)
{
    std::vector<TextBox> all;
    for (auto const& word : words)
        if (word.box.top < page_height / 3)
            all.push_back(word.box);
    auto const all_bold = [&](TextBox const& line) {
        auto const inside = [&](SizedWord const& word) {
            return word.box.top >= line.top - 0.5 && word.box.bottom <= line.bottom + 0.5 && word.box.left >= line.left - 0.5
                && word.box.right <= line.right + 0.5;
        };
        return std::ranges::all_of(words, [&](SizedWord const& word) { return !inside(word) || word.bold; });
    };
    auto const lines = group_lines(all);
    bool after_institution = false;
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        // The campus or city under an institution's name ("Los Angeles") is no title either.
        bool const campus = after_institution && std::ranges::count(line->text, ' ') <= 1;
        after_institution = institution_line(line->text);
        if (apart_from_title(line->text) || campus)
            continue;
        if (!all_bold(*line))
            return {};
        double size = 0;
        for (auto const& word : words)
            if ((word.box.top + word.box.bottom) / 2 >= line->top && (word.box.top + word.box.bottom) / 2 <= line->bottom)
                size = std::max(size, word.size);
        PageTitle title { {}, line->bottom, size, size, true };
        join_title_line(title.text, line->text);
        for (auto next = line + 1; next != lines.end(); ++next) {
            auto const height = next->bottom - next->top;
            if (next->top - title.bottom > height * 1.2 || !all_bold(*next) || apart_from_title(next->text))
                break;
            if (capitals_only(title.text) && !capitals_only(next->text) && !title.text.ends_with(':'))
                title.text += ':';
            join_title_line(title.text, next->text);
            title.bottom = next->bottom;
        }
        return title;
    }
    return {};
}

// The words of a line of the page's sized words, left to right.
std::vector<SizedWord const*> words_of_line(std::vector<SizedWord> const& words, TextBox const& line,
    std::function<bool(SizedWord const&)> const& wanted)
{
    std::vector<SizedWord const*> row;
    for (auto const& word : words) {
        auto const middle = (word.box.top + word.box.bottom) / 2;
        if (wanted(word) && middle >= line.top && middle <= line.bottom)
            row.push_back(&word);
    }
    std::ranges::sort(row, {}, [](SizedWord const* word) { return word->box.left; });
    return row;
}

// The middle value; the upper of the two middle ones of an even count.
double median_of(std::vector<double> values)
{
    std::ranges::nth_element(values, values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2));
    return values[values.size() / 2];
}

// Page 1's title: the lines at the top set in its largest type, when that type stands out from the body's; a genre
// line, a heading or a drop cap in that type ("Doctoral Thesis", "Abstract", "T") gives way to the title in the next
// size down. Its first line is taken whole, with words set a little smaller beside the largest; the lines under it in
// those sizes go on with it, and so does a subtitle under it in the next size down (after its colon, or one).
PageTitle title_lines(std::vector<SizedWord> const& words, double page_height)
{
    if (words.empty())
        return {};
    std::vector<double> sizes;
    std::vector<double> top_sizes;
    for (auto const& word : words) {
        sizes.push_back(word.size);
        if (word.box.top < page_height / 2)
            top_sizes.push_back(word.size);
    }
    auto const body = median_of(std::move(sizes));
    std::ranges::sort(top_sizes, std::greater<>());
    auto const lines_in = [&](double smallest, double largest, double below) {
        std::vector<TextBox> chosen;
        for (auto const& word : words)
            if (word.size > smallest - 0.5 && word.size < largest + 0.5 && word.box.top < page_height / 2
                && word.box.top >= below)
                chosen.push_back(word.box);
        return group_lines(chosen);
    };
    for (std::size_t at = 0; at < top_sizes.size(); ++at) {
        auto const largest = top_sizes[at];
        if (largest < body * 1.15)
            return at == 0 ? bold_title_lines(words, page_height) : PageTitle {};
        if (at > 0 && top_sizes[at - 1] - largest < 0.5)
            continue; // The same size as the one just tried.
        auto lines = lines_in(largest, largest, 0);
        std::erase_if(lines, [](TextBox const& line) { return apart_from_title(line.text) || no_title_text(line.text); });
        if (lines.empty())
            continue;
        auto const row = words_of_line(words, lines.front(), [&](SizedWord const& word) {
            return word.size >= body * 1.15 && word.size < largest + 0.5;
        });
        PageTitle title { {}, lines.front().bottom, largest, largest };
        // Its first words set smaller on the line above ("Einführung in die" over "Geometrie und Topologie"): a line
        // that ends before a word in lower case, where no title ends.
        for (auto const& line : lines_in(body * 1.15, largest - 0.5, 0)) {
            auto const last = line.text.substr(line.text.rfind(' ') + 1);
            if (line.bottom <= lines.front().top + 1 && lines.front().top - line.bottom < largest * 1.2
                && !last.empty() && last.front() >= 'a' && last.front() <= 'z' && !apart_from_title(line.text))
                title.text = line.text;
        }
        std::string first;
        for (auto const* word : row) {
            first += (first.empty() ? "" : " ") + word->box.text;
            title.bottom = std::max(title.bottom, word->box.bottom);
            title.smallest = std::min(title.smallest, word->size);
        }
        join_title_line(title.text, first);
        // Lines set close overlap their boxes: what starts above the last line's middle is beside it.
        for (auto const& line : lines_in(title.smallest, largest, title.bottom - title.smallest * 0.5)) {
            if (line.top - title.bottom > largest * 1.2 || apart_from_title(line.text))
                break;
            join_title_line(title.text, line.text);
            title.bottom = line.bottom;
        }
        // The subtitle, in the next size down, directly under it.
        auto const below = title.bottom - title.smallest * 0.5;
        double next = 0;
        for (auto const& word : words)
            if (word.size < title.smallest - 0.5 && word.size > next && word.box.top >= below
                && word.box.top - title.bottom < largest * 1.5)
                next = word.size;
        bool const colon = title.text.ends_with(':');
        // Without a colon, only a line set well above the body's size that names no one ("EPITAXIS" / "Growing
        // Crystals Layer upon Layer"): the authors' line is often larger than the body too.
        auto const subtitle = lines_in(next, next, below);
        bool const named = !colon
            && (next < body * 1.5 || subtitle.empty() || apart_from_title(subtitle.front().text)
                || institution_line(subtitle.front().text) || !byline_names(subtitle.front().text).empty());
        if (next >= body * 0.95 && !named) {
            if (!colon)
                title.text += ':';
            for (auto const& line : subtitle) {
                if (line.top - title.bottom > largest * 1.5 || apart_from_title(line.text))
                    break;
                join_title_line(title.text, line.text);
                title.bottom = line.bottom;
            }
        }
        return title;
    }
    return {};
}

// Parts of an IEEE byline that are no one's name: the authors' membership grades ("SENIOR MEMBER, IEEE").
bool membership_grade(std::string_view part)
{
    auto const text = lower_ascii(trim_white_space(part));
    static constexpr std::string_view grades[] = { "ieee", "member", "senior member", "fellow", "life fellow",
        "student member", "life member", "life senior member", "member ieee", "senior member ieee", "fellow ieee" };
    return std::ranges::find(grades, text) != std::end(grades);
}

// The names printed under a title ("Ann Smith, Bo Lee and Cy Wu"), when the line holds nothing but plain names: two
// to four words of letters each, footnote marks and membership grades aside. None for an affiliation, an e-mail or a
// date.
std::vector<std::string> byline_names(std::string_view line)
{
    std::string text;
    for (std::size_t at = 0; at < line.size();) {
        auto const c = next_code_point(line, at);
        if (c == '*' || c == 0x2217 || c == 0x2020 || c == 0x2021 || c == 0xA7 || c == 0xB6 || (c >= '0' && c <= '9')
            || c == 0xB9 || c == 0xB2 || c == 0xB3 || (c >= 0x2070 && c <= 0x2079))
            continue; // Footnote marks.
        append_utf8(text, c);
    }
    if (text.starts_with("By ") || text.starts_with("by ") || text.starts_with("BY "))
        text.erase(0, 3);
    for (auto const* separator : { " and ", " & ", " AND ", "\xC2\xB7", ";" })
        for (std::size_t at; (at = text.find(separator)) != std::string::npos;)
            text.replace(at, std::string_view(separator).size(), ",");
    if (text.starts_with("and ") || text.starts_with("AND ")) // A byline's last line: "and Cy Wu".
        text.erase(0, 4);
    std::vector<std::string> names;
    for (auto const& part : split_author_info(text)) {
        if (membership_grade(part))
            continue;
        std::size_t words = 1;
        bool plain = std::isupper(static_cast<unsigned char>(part.front())) || static_cast<unsigned char>(part.front()) >= 0x80;
        for (std::size_t at = 0; at < part.size(); ++at) {
            auto const c = static_cast<unsigned char>(part[at]);
            if (c == ' ') {
                ++words;
                plain = plain && at + 1 < part.size()
                    && (std::isupper(static_cast<unsigned char>(part[at + 1])) || static_cast<unsigned char>(part[at + 1]) >= 0x80
                        || part.substr(at + 1).starts_with("van ") || part.substr(at + 1).starts_with("de ")
                        || part.substr(at + 1).starts_with("von "));
            } else if (!(std::isalpha(c) || c >= 0x80 || c == '.' || c == '-' || c == '\'')) {
                plain = false;
            }
        }
        if (!plain || words < 2 || words > 4 || genre_line(part))
            return {};
        names.push_back(part);
    }
    return names.size() <= 30 ? names : std::vector<std::string>();
}

// A line's words split where they stand apart as columns do: the names of a byline set side by side, each over its
// institution ("Yusuke Shinyama        Satoshi Sekine").
std::vector<std::string> columns_of(std::vector<SizedWord const*> const& row)
{
    std::vector<std::string> columns;
    SizedWord const* previous = nullptr;
    for (auto const* word : row) {
        auto const height = word->box.bottom - word->box.top;
        if (!previous || word->box.left - previous->box.right > height * 1.5)
            columns.emplace_back();
        columns.back() += (columns.back().empty() ? "" : " ") + word->box.text;
        previous = word;
    }
    return columns;
}

// Words as the rows they sit on, top to bottom, each left to right: a table's cells read column by column still make
// its rows.
struct Row {
    std::vector<SizedWord const*> words;
    double top = 0, bottom = 0;
};

std::vector<Row> rows_of(std::vector<SizedWord const*> words)
{
    std::ranges::sort(words, {}, [](SizedWord const* word) { return word->box.top + word->box.bottom; });
    std::vector<Row> rows;
    for (auto const* word : words) {
        auto const middle = (word->box.top + word->box.bottom) / 2;
        if (rows.empty() || middle > rows.back().bottom)
            rows.push_back({ {}, word->box.top, word->box.bottom });
        auto& row = rows.back();
        row.words.push_back(word);
        row.top = std::min(row.top, word->box.top);
        row.bottom = std::max(row.bottom, word->box.bottom);
    }
    for (auto& row : rows)
        std::ranges::sort(row.words, {}, [](SizedWord const* word) { return word->box.left; });
    return rows;
}

// A line naming an organisation or an address rather than people: an institution, a company ("Amazon.com", "Bell
// Laboratories, Murray Hill", "Akamai Technologies"), an e-mail address.
bool organisation_line(std::string_view line)
{
    if (institution_line(line) || line.find('@') != std::string_view::npos)
        return true;
    static constexpr std::string_view words[] = { "laboratories", "laboratory", "labs", "research", "inc", "inc.",
        "corporation", "corp.", "ltd", "ltd.", "llc", "gmbh", "technologies", "university", "universität", "université",
        "institute", "institut", "department", "center", "centre", "college", "school", "faculty" };
    auto const lowered = lower_ascii(line);
    for (auto word : split_white_space(lowered)) {
        while (!word.empty() && (word.back() == ',' || word.back() == ';'))
            word.remove_suffix(1);
        if (std::ranges::find(words, word) != std::end(words) || word.ends_with(".com") || word.ends_with(".org"))
            return true;
    }
    return false;
}

bool has_cjk(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();)
        if (is_cjk(next_code_point(text, at)))
            return true;
    return false;
}

// The authors printed in the rows right under page 1's title, in a smaller type (or, under a bold title in the
// body's size, in type that is not bold): names side by side in columns, row after row, each over its institution;
// or a byline running over as many rows as it takes, broken where it may be, inside a name too, up to the
// organisation under it. Footnote marks and affiliations' letters, set small beside the names, are left out, and so
// is the translation of a Chinese, Japanese or Korean title under it.
std::vector<std::string> authors_under(std::vector<SizedWord> const& words, PageTitle const& title)
{
    if (title.text.empty() || title.size == 0)
        return {};
    std::vector<SizedWord const*> below;
    for (auto const& word : words)
        if (word.box.top >= title.bottom - title.smallest * 0.5 && word.box.top - title.bottom < title.size * 6
            && (title.bold ? word.size < title.smallest + 0.5 && !word.bold : word.size < title.smallest - 0.5))
            below.push_back(&word);
    if (below.empty())
        return {};
    std::vector<double> sizes;
    for (auto const* word : below)
        sizes.push_back(word->size);
    auto const usual = median_of(std::move(sizes));
    std::erase_if(below, [&](SizedWord const* word) { return word->size < usual * 0.8; });
    auto rows = rows_of(std::move(below));
    auto const row_text = [](Row const& row) {
        std::string text;
        for (auto const* word : row.words)
            text += (text.empty() ? "" : " ") + word->box.text;
        return text;
    };
    if (!rows.empty() && has_cjk(title.text) && !has_cjk(row_text(rows.front()))
        && byline_names(row_text(rows.front())).empty()) {
        // Its lines are set in one size: the names under it in another.
        auto const size_of = [](Row const& row) {
            return std::ranges::max(row.words, {}, [](SizedWord const* word) { return word->size; })->size;
        };
        auto const translation = size_of(rows.front());
        while (!rows.empty() && std::abs(size_of(rows.front()) - translation) < 0.5 && !has_cjk(row_text(rows.front())))
            rows.erase(rows.begin());
    }
    if (rows.empty() || rows.front().top - title.bottom > title.size * 3)
        return {};
    // The rows that follow each other closely, as a byline's do.
    std::size_t block = 1;
    while (block < rows.size() && block < 8
        && rows[block].top - rows[block - 1].bottom <= rows[block].bottom - rows[block].top)
        ++block;
    std::vector<std::string> authors;
    if (columns_of(rows.front().words).size() > 1) {
        for (std::size_t index = 0; index < block && !organisation_line(row_text(rows[index])); ++index) {
            std::vector<std::string> row;
            for (auto const& column : columns_of(rows[index].words)) {
                auto const names = byline_names(column);
                if (names.size() != 1)
                    return authors;
                row.push_back(names.front());
            }
            authors.insert(authors.end(), row.begin(), row.end());
        }
        return authors;
    }
    std::string joined;
    for (std::size_t index = 0; index < block && !organisation_line(row_text(rows[index])); ++index) {
        joined += (joined.empty() ? "" : " ") + row_text(rows[index]);
        if (auto names = byline_names(joined); !names.empty())
            authors = std::move(names);
    }
    return authors;
}

// The author a thesis cover names on a labelled line ("作者姓名：刘长鑫").
std::vector<std::string> labelled_author(std::string_view page)
{
    static constexpr std::string_view labels[] = { "作者姓名", "研究生姓名", "学生姓名", "论文作者", "研究生", "作者",
        "姓名", "申请人" };
    for (std::size_t from = 0; from < page.size();) {
        auto end = page.find('\n', from);
        end = end == std::string_view::npos ? page.size() : end;
        auto const line_text = page.substr(from, end - from);
        from = end + 1;
        std::string packed;
        for (std::size_t at = 0; at < line_text.size();) {
            auto const c = next_code_point(line_text, at);
            if (!is_white_space(c))
                append_utf8(packed, c);
        }
        for (auto const label : labels) {
            if (!packed.starts_with(label))
                continue;
            auto value = std::string_view(packed).substr(label.size());
            if (value.starts_with("："))
                value.remove_prefix(std::string_view("：").size());
            else if (value.starts_with(":"))
                value.remove_prefix(1);
            else
                continue;
            // A Chinese, Japanese or Korean name: two to four characters.
            std::size_t characters = 0;
            bool cjk = true;
            for (std::size_t at = 0; at < value.size(); ++characters)
                cjk = cjk && is_cjk(next_code_point(value, at));
            if (cjk && characters >= 2 && characters <= 4)
                return { std::string(value) };
        }
    }
    return {};
}

// Whether TeX made the file: its classes fill the document information from the document's own \title and \author.
bool tex_producer(std::string_view producer)
{
    auto const text = lower_ascii(producer);
    for (auto const* name : { "pdftex", "xetex", "luatex", "dvipdfm", "latex", "miktex", "tex live" })
        if (text.find(name) != std::string::npos)
            return true;
    return false;
}

// Scripts a word's letters are in; a word mixes Latin with Greek or with Chinese and Japanese, Korean with Chinese
// characters, never others.
enum class Script { None, Latin, Greek, Cyrillic, RightToLeft, Indic, EastAsian, Hangul, Other };

Script script_of(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7)
        || (c >= 0x1E00 && c < 0x1F00) || (c >= 0xFB00 && c < 0xFB07))
        return Script::Latin; // With the ligatures a PDF's text may keep ("ﬁ").
    if (c < 0x370 || (c >= 0x2000 && c < 0x2E00) || (c >= 0xFE00 && c < 0xFE70))
        return Script::None; // Digits, punctuation, signs, marks.
    if (c < 0x400 || (c >= 0x1F00 && c < 0x2000))
        return Script::Greek;
    if (c < 0x530)
        return Script::Cyrillic;
    if (c < 0x900 || (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE70 && c < 0xFF00))
        return Script::RightToLeft;
    if (c < 0xE00)
        return Script::Indic;
    if ((c >= 0x2E80 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFFF0)
        || (c >= 0x20000 && c < 0x30000))
        return c >= 0x3130 && c < 0x3190 ? Script::Hangul : Script::EastAsian;
    if ((c >= 0xAC00 && c < 0xD7B0) || (c >= 0x1100 && c < 0x1200))
        return Script::Hangul;
    return Script::Other;
}

// The signs Windows-1252 puts in bytes 80–9F and Latin-1's in A1–BF: what a font's one-byte codes read through
// WinAnsiEncoding give ("™— ›Ÿ˜"), where text sets one now and then between words.
bool one_byte_sign(char32_t c)
{
    static constexpr char32_t windows_1252[] = { 0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
        0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
        0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178 };
    return (c >= 0xA1 && c <= 0xBF) || std::ranges::find(windows_1252, c) != std::end(windows_1252);
}

// A word's characters, and how many of them no reader can make words of: control codes, the replacement character,
// private use; and every character of a word that mixes scripts no language mixes ("ёۋҡȼǲ"), that is mostly
// accented Latin-1 letters ("êðàòêîå"), or mostly one-byte encodings' signs ("™œ", "›Ÿ˜"), as a font without a map
// from its glyphs to characters extracts.
std::pair<std::size_t, std::size_t> garbled_word(std::string_view word)
{
    std::size_t characters = 0;
    std::size_t unreadable = 0;
    std::size_t letters = 0;
    std::size_t accented = 0;
    std::size_t signs = 0;
    Script first = Script::None;
    bool mixed = false;
    for (std::size_t at = 0; at < word.size();) {
        auto const c = next_code_point(word, at);
        ++characters;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD || (c >= 0xE000 && c < 0xF900) || c >= 0xF0000) {
            ++unreadable;
            continue;
        }
        signs += one_byte_sign(c) ? 1 : 0;
        auto const script = script_of(c);
        if (script == Script::None)
            continue;
        ++letters;
        if (c >= 0xC0 && c < 0x100)
            ++accented;
        if (first == Script::None) {
            first = script;
        } else if (script != first) {
            auto const pair = [&](Script a, Script b) {
                return (first == a && script == b) || (first == b && script == a);
            };
            mixed = mixed
                || !(pair(Script::Latin, Script::Greek) || pair(Script::Latin, Script::EastAsian)
                    || pair(Script::Hangul, Script::EastAsian));
        }
    }
    if (mixed || (letters >= 3 && accented * 2 > letters) || (characters >= 2 && signs * 2 > characters))
        return { characters, characters };
    return { characters, unreadable };
}

// A vertical font the file does not embed gives its punctuation as the vertical presentation forms ("︒" for "。");
// the document holds the ordinary characters, which are what search is asked for and the reader shows.
std::string without_vertical_forms(std::string text)
{
    static constexpr std::pair<char32_t, char32_t> forms[] = { { U'︐', U'，' }, { U'︑', U'、' }, { U'︒', U'。' },
        { U'︓', U'：' }, { U'︔', U'；' }, { U'︕', U'！' }, { U'︖', U'？' }, { U'︗', U'〖' }, { U'︘', U'〗' },
        { U'︙', U'…' }, { U'︰', U'‥' }, { U'︱', U'—' }, { U'︲', U'–' }, { U'︴', U'﹏' }, { U'︵', U'（' },
        { U'︶', U'）' }, { U'︷', U'｛' }, { U'︸', U'｝' }, { U'︹', U'〔' }, { U'︺', U'〕' }, { U'︻', U'【' },
        { U'︼', U'】' }, { U'︽', U'《' }, { U'︾', U'》' }, { U'︿', U'〈' }, { U'﹀', U'〉' }, { U'﹁', U'「' },
        { U'﹂', U'」' }, { U'﹃', U'『' }, { U'﹄', U'』' }, { U'﹇', U'［' }, { U'﹈', U'］' } };
    if (text.find("\xEF\xB8") == std::string::npos && text.find("\xEF\xB9") == std::string::npos)
        return text;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        auto const c = next_code_point(text, at);
        auto const form = std::ranges::find(forms, c, &std::pair<char32_t, char32_t>::first);
        append_utf8(out, form == std::end(forms) ? c : form->second);
    }
    return out;
}

// The gaps from characters to the nearest character after them, below (`down`) or to the right: among those whose
// middle is within 30% of the character's width (or height) of its own; none for a character with nothing there.
// Sorted by their middles, each character looks only at those in its strip, not at the whole page.
std::vector<double> gaps_after(std::vector<TextBox const*> const& characters, bool down)
{
    auto const middle = [&](TextBox const* c) { return down ? (c->left + c->right) / 2 : (c->top + c->bottom) / 2; };
    auto const start = [&](TextBox const* c) { return down ? c->top : c->left; };
    std::vector<std::pair<double, TextBox const*>> by_middle;
    for (auto const* c : characters)
        by_middle.emplace_back(middle(c), c);
    std::ranges::sort(by_middle, {}, &std::pair<double, TextBox const*>::first);
    std::vector<double> gaps;
    for (auto const* c : characters) {
        auto const at = middle(c);
        auto const reach = (down ? c->right - c->left : c->bottom - c->top) * 0.3;
        auto const end = down ? c->bottom : c->right;
        std::optional<double> gap;
        auto other
            = std::ranges::partition_point(by_middle, [&](auto const& entry) { return at - entry.first >= reach; });
        for (; other != by_middle.end() && other->first - at < reach; ++other)
            if (start(other->second) > start(c))
                gap = std::min(gap.value_or(start(other->second) - end), start(other->second) - end);
        if (gap)
            gaps.push_back(*gap);
    }
    return gaps;
}

// A page set in vertical columns, as Japanese and Chinese gazettes, books and forms are: its words as its columns,
// right to left, in bands from the top down, each column's characters from its top. Nothing for a page set in rows.
// The reader reads such a page column by column; poppler's text runs across the columns, so that no word of it
// would be found.
std::optional<std::vector<TextBox>> vertical_columns(std::vector<TextBox> const& words)
{
    std::vector<TextBox const*> characters;
    for (auto const& word : words) {
        std::size_t at = 0;
        auto const c = word.text.empty() ? U'\0' : next_code_point(word.text, at);
        if (at == word.text.size() && script_of(c) == Script::EastAsian)
            characters.push_back(&word);
    }
    if (characters.size() < 20 || characters.size() * 10 < words.size() * 6)
        return std::nullopt;
    // In a column the characters nearly touch; a column is apart from the next by the space between lines.
    auto const down = gaps_after(characters, true);
    auto const across = gaps_after(characters, false);
    std::vector<double> heights;
    for (auto const* c : characters)
        heights.push_back(c->bottom - c->top);
    if (down.size() < characters.size() / 2
        || (!across.empty() && median_of(down) > median_of(across) - median_of(heights) * 0.1))
        return std::nullopt;
    auto const height = median_of(heights);
    std::vector<TextBox const*> ordered;
    for (auto const& word : words)
        ordered.push_back(&word);
    std::ranges::sort(ordered, {}, [](TextBox const* word) { return word->top; });
    // Bands: runs of columns with an empty strip across the page between them.
    std::vector<std::vector<TextBox const*>> bands;
    double band_bottom = 0;
    for (auto const* word : ordered) {
        if (bands.empty() || word->top > band_bottom + height)
            bands.emplace_back();
        bands.back().push_back(word);
        band_bottom = bands.back().size() == 1 ? word->bottom : std::max(band_bottom, word->bottom);
    }
    std::vector<TextBox> columns;
    for (auto& band : bands) {
        std::ranges::sort(band, std::greater<>(), [](TextBox const* word) { return word->left + word->right; });
        std::vector<std::vector<TextBox const*>> in_band;
        for (auto const* word : band) {
            auto const width = word->right - word->left;
            bool const same = !in_band.empty() && std::ranges::any_of(in_band.back(), [&](TextBox const* other) {
                return std::min(word->right, other->right) - std::max(word->left, other->left) > width * 0.5;
            });
            if (!same)
                in_band.emplace_back();
            in_band.back().push_back(word);
        }
        for (auto& column : in_band) {
            std::ranges::sort(column, {}, [](TextBox const* word) { return word->top; });
            TextBox line { {}, column.front()->left, column.front()->top, column.front()->right, column.front()->bottom };
            bool previous_cjk = true;
            for (auto const* word : column) {
                std::size_t at = 0;
                bool const cjk = !word->text.empty() && script_of(next_code_point(word->text, at)) == Script::EastAsian;
                if (!line.text.empty() && !(cjk && previous_cjk))
                    line.text += ' ';
                line.text += word->text;
                previous_cjk = cjk;
                line.left = std::min(line.left, word->left);
                line.right = std::max(line.right, word->right);
                line.bottom = std::max(line.bottom, word->bottom);
            }
            columns.push_back(std::move(line));
        }
    }
    return columns;
}

// Whether a title from the document information is on the first pages, as a document's own title is.
bool on_first_pages(std::string_view title, std::vector<PageText> const& pages)
{
    auto const wanted = normalised_title(title);
    if (wanted.empty())
        return false;
    std::string text;
    for (auto const& page : pages)
        text += page.text + "\n";
    return normalised_title(text).find(wanted) != std::string::npos;
}

}

std::string metadata_text(std::u32string_view text)
{
    // One byte per character: these may be the bytes of UTF-8 that poppler took for PDFDocEncoding.
    if (std::ranges::all_of(text, [](char32_t c) { return c < 0x100; })) {
        std::string bytes;
        for (auto const c : text)
            bytes += static_cast<char>(c);
        if (std::ranges::any_of(bytes, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })
            && is_valid_utf8(bytes))
            return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    }
    std::string out;
    for (auto const c : text)
        append_utf8(out, c);
    return out;
}

PdfTextQuality text_quality(std::vector<PageText> const& pages)
{
    std::size_t shown = 0;
    std::size_t unreadable = 0;
    for (auto const& page : pages) {
        std::string_view const text = page.text;
        for (std::size_t start = 0; start < text.size();) {
            auto end = text.find_first_of(" \t\r\n\f\v", start);
            end = end == std::string_view::npos ? text.size() : end;
            auto const [characters, garbled] = garbled_word(text.substr(start, end - start));
            shown += characters;
            unreadable += garbled;
            start = end + 1;
        }
    }
    if (shown == 0)
        return PdfTextQuality::None;
    return unreadable * 3 > shown ? PdfTextQuality::Unreadable : PdfTextQuality::Readable;
}

std::string without_controls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto const c = next_code_point(text, at);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD)
            out += ' ';
        else
            append_utf8(out, c);
    }
    std::string collapsed;
    append_collapsed(collapsed, out);
    return collapsed;
}

bool template_title(std::string_view title)
{
    auto const text = lower_ascii(trim_white_space(title));
    static constexpr std::string_view extensions[]
        = { ".doc", ".docx", ".dot", ".dotx", ".rtf", ".odt", ".tex", ".dvi", ".ps", ".pdf", ".indd", ".qxd", ".ppt",
              ".pptx", ".wpd", ".txt" };
    static constexpr std::string_view names[] = { "untitled", "no title", "title", "document", "document1",
        "microsoft word", "powerpoint presentation", "slide 1", "layout 1", "paper", "article", "manuscript", "draft" };
    // "README.txt - WinVi": a file's name and the program that printed it.
    auto const dash = text.find(" - ");
    auto const file = text.substr(0, dash);
    auto const dot = file.rfind('.');
    bool const printed = dash != std::string::npos && dot != std::string::npos && file.size() - dot >= 3
        && file.size() - dot <= 5 && file.find(' ') == std::string::npos;
    return text.empty() || printed || contains_word(text, "template") || text.starts_with("microsoft word - ")
        || text.starts_with("microsoft powerpoint - ") || std::ranges::find(names, text) != std::end(names)
        || std::ranges::any_of(extensions, [&](std::string_view extension) { return text.ends_with(extension); });
}

bool account_author(std::string_view author)
{
    auto const name = trim_white_space(author);
    auto const text = lower_ascii(name);
    static constexpr std::string_view words[] = { "administrator", "admin", "user", "owner", "customer", "services",
        "computing", "standard", "default", "unknown", "guest", "staff", "office", "pc", "windows", "microsoft" };
    if (std::ranges::any_of(words, [&](std::string_view word) { return contains_word(text, word); }))
        return true;
    // A login name: one word, written in lower case or with digits ("jsmith", "ms1234").
    bool const one_word = name.find(' ') == std::string_view::npos;
    // Written in a script without case ("张三"), a name is no login.
    bool const lowered = std::ranges::none_of(name, [](char c) { return (c >= 'A' && c <= 'Z') || (c & 0x80); });
    bool const digits = std::ranges::any_of(name, [](char c) { return c >= '0' && c <= '9'; });
    return one_word && (lowered || digits);
}

bool institution_line(std::string_view line)
{
    auto const text = lower_ascii(trim_white_space(line));
    auto const bare = std::string(trim_white_space(std::string_view(text).substr(0, text.find_last_not_of(",.;:") + 1)));
    for (auto const* head : { "university of ", "the university of ", "department of ", "school of ", "faculty of ",
             "institute of ", "college of " })
        if (bare.starts_with(head) && std::ranges::count(bare, ' ') <= 5)
            return true;
    for (auto const* tail : { " university", " institute of technology", " college", "大学", "学院", "研究所" })
        if (bare.ends_with(tail) && std::ranges::count(bare, ' ') <= 4)
            return true;
    return false;
}

bool label_line(std::string_view line)
{
    auto const text = lower_ascii(trim_white_space(line));
    std::string packed;
    for (std::size_t at = 0; at < text.size();) {
        auto const c = next_code_point(text, at);
        if (!is_white_space(c))
            append_utf8(packed, c);
    }
    // A status in parentheses, the line's whole text: "（试行）", "(Draft)".
    bool const opens = packed.starts_with("(") || packed.starts_with("（");
    bool const closes = packed.ends_with(")") || packed.ends_with("）");
    if (opens && closes && packed.size() <= 30)
        return true;
    // A cover's labelled fields: who and what it is, never its title.
    static constexpr std::string_view labels[] = { "学校代码", "学校代号", "单位代码", "分类号", "中图分类号", "学号",
        "密级", "udc", "编号", "论文编号", "作者姓名", "研究生姓名", "学生姓名", "论文作者", "研究生", "作者", "姓名",
        "申请人", "指导教师", "导师", "学科专业", "专业名称", "专业", "学院", "院系", "答辩日期", "申请学位",
        "学位类别", "schoolcode", "studentid", "studentno", "classification" };
    for (auto const label : labels)
        if (packed.starts_with(label)
            && (packed.substr(label.size()).starts_with(":") || packed.substr(label.size()).starts_with("：")))
            return true;
    // A journal's running head: "PROCEEDINGS OF THE IEEE, VOL. 66, NO. 10, OCTOBER 1978", "ISSN 0018-9219".
    auto const numbered = [&](std::string_view word) {
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            auto rest = std::string_view(text).substr(at + word.size());
            while (rest.starts_with(' '))
                rest.remove_prefix(1);
            bool const starts_word = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
            if (starts_word && !rest.empty() && rest.front() >= '0' && rest.front() <= '9')
                return true;
        }
        return false;
    };
    return (numbered("vol.") && (numbered("no.") || numbered("pp."))) || numbered("issn");
}

bool genre_line(std::string_view line)
{
    auto const text = lower_ascii(trim_white_space(line));
    // Chinese, Japanese and Russian title pages: headings often set letter-spaced ("摘 要"), genre lines that name
    // the degree ("本科毕业论文(设计)", "硕士学位论文").
    std::string packed;
    for (char c : text)
        if (c != ' ')
            packed += c;
    static constexpr std::string_view cjk_headings[] = { "摘要", "目录", "目次", "引言", "前言", "致谢", "参考文献",
        "abstract", "contents", "要旨", "概要", "аннотация", "содержание", "оглавление", "введение", "реферат" };
    if (std::ranges::find(cjk_headings, packed) != std::end(cjk_headings))
        return true;
    static constexpr std::string_view cjk_genres[] = { "学位论文", "毕业论文", "毕业设计", "博士论文", "硕士论文",
        "学士论文", "博士学位", "硕士学位", "学士学位", "开题报告", "修士論文", "博士論文", "卒業論文", "диссертация" };
    // The genre ends the line, a parenthesis aside ("本科毕业论文(设计)", "东南大学硕士学位论文"); a title about theses
    // only names them ("研究生学位论文的格式规定").
    auto genre_end = std::string_view(packed);
    if (genre_end.ends_with(")") || genre_end.ends_with("）"))
        if (auto const open = std::min(genre_end.rfind('('), genre_end.rfind("（")); open != std::string_view::npos)
            genre_end = genre_end.substr(0, open);
    if (std::ranges::any_of(cjk_genres, [&](std::string_view genre) {
            return genre_end.ends_with(genre) || (genre == "диссертация" && genre_end.starts_with(genre));
        }))
        return true;
    if (institution_line(line))
        return true;
    // A series' line ("ATLAS NOTE").
    auto const bare = std::string(trim_white_space(std::string_view(text).substr(0, text.find_last_not_of(",.;:") + 1)));
    auto const words = std::ranges::count(bare, ' ') + 1;
    bool const capitals = std::ranges::none_of(trim_white_space(line), [](char c) { return c >= 'a' && c <= 'z'; });
    for (auto const* series : { " note", " report", " memo", " memorandum", " preprint", " note draft" })
        if (capitals && words <= 3 && bare.ends_with(series))
            return true;
    static constexpr std::string_view genres[] = { "thesis", "dissertation", "these", "doktorarbeit", "habilitation",
        "technical report", "research report", "working paper", "preprint", "master's thesis", "bachelor's thesis" };
    auto spaced = text;
    std::ranges::replace_if(spaced, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '\''; }, ' ');
    static constexpr std::string_view qualifiers[] = { "a ", "doctoral ", "phd ", "ph d ", "ph d ", "master s ",
        "masters ", "master ", "bachelor s ", "bachelors ", "bachelor ", "diploma ", "honours ", "honors ", "senior ",
        "undergraduate ", "licentiate ", "doctor of philosophy " };
    auto rest = std::string_view(spaced);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (auto const qualifier : qualifiers)
            if (rest.starts_with(qualifier)) {
                rest.remove_prefix(qualifier.size());
                trimmed = true;
            }
    }
    // A section's heading set as large as a title, on a page that has none.
    static constexpr std::string_view headings[] = { "references", "bibliography", "contents", "table of contents",
        "abstract", "index", "acknowledgements", "acknowledgments", "preface", "foreword" };
    if (std::ranges::find(headings, trim_white_space(spaced)) != std::end(headings))
        return true;
    for (auto const genre : genres)
        if (rest.starts_with(genre))
            return rest.size() == genre.size() || contains_word(rest, "submitted") || contains_word(rest, "presented")
                || contains_word(rest, "for the degree") || rest.size() < genre.size() + 12;
    return contains_word(text, "submitted in partial fulfilment") || contains_word(text, "submitted in partial fulfillment")
        || text.starts_with("in partial fulfil");
}

std::vector<std::string> split_author_info(std::string const& text)
{
    std::string list = text;
    for (std::size_t at; (at = list.find(" and ")) != std::string::npos;)
        list.replace(at, 5, ";");
    std::vector<std::string> authors;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find_first_of(";,", start);
        if (end == std::string::npos)
            end = list.size();
        std::string part;
        append_collapsed(part, std::string_view(list).substr(start, end - start));
        if (!part.empty())
            authors.push_back(std::move(part));
        start = end + 1;
    }
    return authors;
}

std::vector<std::string> xmp_creators(std::string_view xmp)
{
    auto const creators = xmp_element(xmp, "dc:creator");
    return creators ? xmp_items(*creators) : std::vector<std::string>();
}

std::optional<int> xmp_year(std::string_view xmp)
{
    // dc:date and xmp:CreateDate are when the file was made (a 1978 paper scanned in 2005 says 2005): not used.
    for (auto const* name : { "prism:publicationDate", "prism:coverDate" })
        if (auto const content = xmp_element(xmp, name))
            for (auto const& item : xmp_items(*content))
                if (auto const year = leading_year(item))
                    return year;
    return std::nullopt;
}

std::optional<int> printed_year(std::vector<TextBox> const& lines)
{
    static constexpr std::string_view months[] = { "january", "february", "march", "april", "may", "june", "july",
        "august", "september", "october", "november", "december", "jan", "feb", "mar", "apr", "jun", "jul", "aug", "sep",
        "sept", "oct", "nov", "dec", "januar", "februar", "märz", "mai", "juni", "juli", "oktober", "dezember",
        "janvier", "février", "mars", "avril", "juin", "juillet", "août", "septembre", "octobre", "novembre",
        "décembre", "spring", "summer", "fall", "autumn", "winter", "sommersemester", "wintersemester" };
    auto const latest = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    int const last_year = static_cast<int>(latest.year()) + 1;
    auto const digit = [](char c) { return c >= '0' && c <= '9'; };
    std::optional<int> found;
    std::string previous;
    for (auto const& line : lines) {
        auto const text = lower_ascii(trim_white_space(line.text));
        // With the line before it: a journal's line broken before its year.
        auto const window = previous + " " + text;
        previous = text;
        std::vector<std::string> words;
        for (auto const word : split_white_space(text)) {
            std::string letters;
            for (char c : word)
                if (!digit(c) && std::string_view(".,;:()-–’'").find(c) == std::string_view::npos)
                    letters += c;
            words.push_back(letters);
        }
        bool const month = words.size() <= 12
            && std::ranges::any_of(words, [](std::string const& word) { return std::ranges::find(months, word) != std::end(months); });
        bool const copyright = text.find("\xC2\xA9") != std::string::npos || text.find("copyright") != std::string::npos;
        auto const numbered = [&](std::string_view name) {
            for (auto at = window.find(name); at != std::string::npos; at = window.find(name, at + 1)) {
                auto rest = std::string_view(window).substr(at + name.size());
                while (rest.starts_with(' '))
                    rest.remove_prefix(1);
                if ((at == 0 || !std::isalpha(static_cast<unsigned char>(window[at - 1]))) && !rest.empty() && digit(rest.front()))
                    return true;
            }
            return false;
        };
        bool const venue = numbered("vol.") || numbered("volume") || window.find("proceedings") != std::string::npos;
        for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
            if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + 4), digit)
                || (at > 0 && digit(text[at - 1])) || (at + 4 < text.size() && digit(text[at + 4])))
                continue;
            int const year = std::stoi(text.substr(at, 4));
            if (year < 1600 || year > last_year)
                continue;
            // A meeting's short name with its year ("SOSP’07").
            auto const two = text.substr(at + 2, 2);
            bool const meeting = text.find("'" + two) != std::string::npos || text.find("\xE2\x80\x99" + two) != std::string::npos;
            bool const cjk_date = std::string_view(text).substr(at + 4).starts_with("\xE5\xB9\xB4"); // 年
            if ((month || copyright || venue || meeting || cjk_date) && (!found || year > *found))
                found = year;
        }
    }
    return found;
}

bool has_pdf_signature(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return head.find("%PDF-") != std::string::npos;
}

Result<PdfText> read_pdf_text_here(
    std::filesystem::path const& path, std::optional<int> page_limit, std::function<bool(int, int)> const& progress)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
    if (!document)
        return Error { "the PDF could not be read: the file is damaged or not a PDF" };
    if (document->is_locked())
        return Error { password_protected, ErrorKind::Unprocessable };
    PdfText text;
    auto const xmp = metadata_value(document->metadata());
    text.title = metadata_value(document->info_key("Title"));
    if (text.title.empty())
        if (auto const title = xmp_element(xmp, "dc:title"); title && !xmp_items(*title).empty())
            text.title = xmp_items(*title).front();
    auto const author = metadata_value(document->info_key("Author"));
    text.authors = split_author_info(author);
    if (text.authors.empty())
        text.authors = xmp_creators(xmp);
    bool const tex = tex_producer(
        metadata_value(document->info_key("Producer")) + " " + metadata_value(document->info_key("Creator")));
    // An account's name says the whole record was filled in by a program, its title too (often a heading of the
    // text). A word processor takes the Author from the computer's account: a given name alone ("Jim") is that.
    auto const lone_given_name = [](std::string const& name) {
        return name.find(' ') == std::string::npos && std::ranges::all_of(name, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    };
    bool const filled_in = std::ranges::any_of(text.authors, account_author)
        || (!tex && std::ranges::any_of(text.authors, lone_given_name));
    if (filled_in)
        text.authors.clear();
    text.year = xmp_year(xmp);
    text.page_count = document->pages();
    auto const last = page_limit ? std::min(*page_limit, text.page_count) : text.page_count;
    std::size_t document_text = 0;
    for (int index = 0; index < last; ++index) {
        if (progress && !progress(index + 1, text.page_count))
            return Error { reading_stopped };
        std::unique_ptr<poppler::page> page(document->create_page(index));
        PageText read { index + 1, {}, {} };
        if (page) {
            read.text = without_vertical_forms(utf8(page->text()));
            document_text += read.text.size();
            if (read.text.size() > page_text_limit)
                return Error { page_too_large, ErrorKind::Unprocessable };
            if (document_text > document_text_limit)
                return Error { document_too_large, ErrorKind::Unprocessable };
            std::vector<TextBox> words;
            std::vector<SizedWord> sized;
            auto const boxes = index == 0 ? page->text_list(poppler::page::text_list_include_font) : page->text_list();
            if (boxes.size() > page_word_limit)
                return Error { page_too_large, ErrorKind::Unprocessable };
            for (auto const& box : boxes) {
                auto const bbox = box.bbox();
                if (auto word = without_vertical_forms(utf8(box.text())); !word.empty()) {
                    words.push_back({ std::move(word), bbox.left(), bbox.top(), bbox.right(), bbox.bottom() });
                    if (index == 0 && box.has_font_info()) {
                        auto const font = lower_ascii(box.get_font_name());
                        // TeX's Computer Modern names its bold "CMBX10", and the Type 1 fonts of T1 text "SFBX1000".
                        bool const bold = std::ranges::any_of(std::initializer_list<char const*> { "bold", "black",
                                              "heavy", "demi", "cmbx", "sfbx" },
                            [&](char const* weight) { return font.find(weight) != std::string::npos; });
                        sized.push_back({ words.back(), box.get_font_size(), bold });
                    }
                }
            }
            if (index == 0) {
                auto const title = title_lines(sized, page->page_rect().height());
                text.first_page_title = title.text;
                text.first_page_authors = authors_under(sized, title);
            }
            if (auto columns = vertical_columns(words)) {
                read.text.clear();
                for (auto const& column : *columns)
                    read.text += column.text + "\n";
                read.lines = std::move(*columns);
            } else {
                read.lines = group_lines(words);
            }
            if (index == 0 && !text.year)
                text.year = printed_year(read.lines);
        }
        text.pages.push_back(std::move(read));
    }
    // Page 1's title over one the document information may have from a template, an account, or another document;
    // a TeX class fills it from the document's own \title, which is trusted unless it is the file's name.
    if (lower_ascii(trim_white_space(text.title)) == lower_ascii(path.stem().string()))
        text.title.clear();
    if (!text.first_page_title.empty() && !text.title.empty()
        && (filled_in || template_title(text.title) || (!tex && !on_first_pages(text.title, text.pages))))
        text.title.clear();
    if (text.authors.empty() && (text.title.empty() || text.title == text.first_page_title))
        text.authors = text.first_page_authors;
    // A word processor's Author names whoever saved the file, often the first author alone: page 1 names them all.
    auto const family = [](std::string const& name) {
        auto const blank = name.rfind(' ');
        return lower_ascii(blank == std::string::npos ? name : name.substr(blank + 1));
    };
    if (!text.authors.empty() && text.first_page_authors.size() > text.authors.size()
        && std::ranges::all_of(text.authors, [&](std::string const& name) {
               return std::ranges::any_of(text.first_page_authors,
                   [&](std::string const& printed) { return family(printed) == family(name); });
           }))
        text.authors = text.first_page_authors;
    if (text.authors.empty() && !text.pages.empty())
        text.authors = labelled_author(text.pages.front().text);
    if (template_title(text.title))
        text.title.clear();
    text.title = compose_accents(without_controls(text.title));
    text.first_page_title = compose_accents(without_controls(text.first_page_title));
    // A title of characters no reader can make words of is none: the file's name does better.
    for (auto* title : { &text.title, &text.first_page_title })
        if (text_quality({ PageText { 1, *title, {} } }) == PdfTextQuality::Unreadable)
            title->clear();
    for (auto& name : text.authors)
        name = compose_accents(without_controls(name));
    std::erase(text.authors, std::string());
    return text;
}

}
