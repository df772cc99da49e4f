#include "references/pdf_text.h"
#include "base/text.h"
#include "references/latex_text.h"
#include "references/reference_identity.h"
#include <algorithm>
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

// Page 1's first bold lines at the top, for a page whose title is set in the body's size, only bolder.
std::string bold_title_lines(std::vector<SizedWord> const& words, double page_height)
{
    std::vector<TextBox> all;
    for (auto const& word : words)
        if (word.box.top < page_height / 3)
            all.push_back(word.box);
    for (auto const& line : group_lines(all)) {
        if (date_line(line.text) || genre_line(line.text))
            continue;
        auto const inside = [&](SizedWord const& word) {
            return word.box.top >= line.top - 0.5 && word.box.bottom <= line.bottom + 0.5 && word.box.left >= line.left - 0.5
                && word.box.right <= line.right + 0.5;
        };
        bool const bold = std::ranges::all_of(words, [&](SizedWord const& word) { return !inside(word) || word.bold; });
        return bold ? line.text : std::string();
    }
    return {};
}

// Page 1's title: the lines at the top set in its largest type, when that type stands out from the body's; a genre
// line in that type ("Doctoral Thesis") gives way to the title in the next size down.
std::string title_lines(std::vector<SizedWord> const& words, double page_height)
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
    std::ranges::nth_element(sizes, sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2));
    auto const body = sizes[sizes.size() / 2];
    std::ranges::sort(top_sizes, std::greater<>());
    for (std::size_t at = 0; at < top_sizes.size(); ++at) {
        auto const largest = top_sizes[at];
        if (largest < body * 1.15)
            return at == 0 ? bold_title_lines(words, page_height) : std::string();
        if (at > 0 && top_sizes[at - 1] - largest < 0.5)
            continue; // The same size as the one just tried.
        std::vector<TextBox> title_words;
        for (auto const& word : words)
            if (std::abs(word.size - largest) < 0.5 && word.box.top < page_height / 2)
                title_words.push_back(word.box);
        auto lines = group_lines(title_words);
        std::erase_if(lines, [](TextBox const& line) { return genre_line(line.text) || date_line(line.text); });
        if (lines.empty())
            continue;
        std::string title = lines.front().text;
        for (std::size_t index = 1; index < lines.size(); ++index) {
            if (lines[index].top - lines[index - 1].bottom > largest * 1.2)
                break;
            title += ' ' + lines[index].text;
        }
        return title;
    }
    return {};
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
        std::size_t at = 0;
        while (at < page.text.size()) {
            auto const c = next_code_point(page.text, at);
            if (is_white(c))
                continue;
            ++shown;
            // Controls, the replacement character, private use and unassigned planes: no reader can make words of these.
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD || (c >= 0xE000 && c < 0xF900) || c >= 0xF0000)
                ++unreadable;
        }
    }
    if (shown == 0)
        return PdfTextQuality::None;
    return unreadable * 3 > shown ? PdfTextQuality::Unreadable : PdfTextQuality::Readable;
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
    bool const lowered = std::ranges::none_of(name, [](char c) { return c >= 'A' && c <= 'Z'; });
    bool const digits = std::ranges::any_of(name, [](char c) { return c >= '0' && c <= '9'; });
    return one_word && (lowered || digits);
}

bool genre_line(std::string_view line)
{
    auto const text = lower_ascii(trim_white_space(line));
    static constexpr std::string_view genres[] = { "thesis", "dissertation", "these", "doktorarbeit", "habilitation",
        "technical report", "research report", "working paper", "preprint", "master's thesis", "bachelor's thesis" };
    auto words = text;
    std::ranges::replace_if(words, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '\''; }, ' ');
    static constexpr std::string_view qualifiers[] = { "a ", "doctoral ", "phd ", "ph d ", "ph d ", "master s ",
        "masters ", "master ", "bachelor s ", "bachelors ", "bachelor ", "diploma ", "honours ", "honors ", "senior ",
        "undergraduate ", "licentiate ", "doctor of philosophy " };
    auto rest = std::string_view(words);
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
    if (std::ranges::find(headings, trim_white_space(words)) != std::end(headings))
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

bool has_pdf_signature(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return head.find("%PDF-") != std::string::npos;
}

Result<PdfText> read_pdf_text(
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
    // An account's name says the whole record was filled in by a program, its title too (often a heading of the text).
    bool const filled_in = std::ranges::any_of(text.authors, account_author);
    if (filled_in)
        text.authors.clear();
    text.year = xmp_year(xmp);
    text.page_count = document->pages();
    auto const last = page_limit ? std::min(*page_limit, text.page_count) : text.page_count;
    for (int index = 0; index < last; ++index) {
        if (progress && !progress(index + 1, text.page_count))
            return Error { reading_stopped };
        std::unique_ptr<poppler::page> page(document->create_page(index));
        PageText read { index + 1, {}, {} };
        if (page) {
            read.text = utf8(page->text());
            std::vector<TextBox> words;
            std::vector<SizedWord> sized;
            auto const boxes = index == 0 ? page->text_list(poppler::page::text_list_include_font) : page->text_list();
            for (auto const& box : boxes) {
                auto const bbox = box.bbox();
                if (auto word = utf8(box.text()); !word.empty()) {
                    words.push_back({ std::move(word), bbox.left(), bbox.top(), bbox.right(), bbox.bottom() });
                    if (index == 0 && box.has_font_info()) {
                        auto const font = lower_ascii(box.get_font_name());
                        bool const bold = font.find("bold") != std::string::npos || font.find("black") != std::string::npos
                            || font.find("heavy") != std::string::npos;
                        sized.push_back({ words.back(), box.get_font_size(), bold });
                    }
                }
            }
            if (index == 0)
                text.first_page_title = title_lines(sized, page->page_rect().height());
            read.lines = group_lines(words);
        }
        text.pages.push_back(std::move(read));
    }
    // Page 1's title over one the document information may have from a template, an account, or another document.
    if (!text.first_page_title.empty() && !text.title.empty()
        && (filled_in || template_title(text.title) || !on_first_pages(text.title, text.pages)))
        text.title.clear();
    if (template_title(text.title))
        text.title.clear();
    return text;
}

}
