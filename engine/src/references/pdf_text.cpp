#include "references/pdf_text.h"
#include "base/text.h"
#include <algorithm>
#include <ctime>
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
        } else if (entity.starts_with('#')) {
            auto const hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            char32_t code = 0;
            for (char c : entity.substr(hex ? 2 : 1))
                code = code * (hex ? 16 : 10)
                    + static_cast<char32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                      : (std::tolower(c) - 'a' + 10));
            if (code > 0 && code < 0x110000)
                append_utf8(out, code);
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
};

// Page 1's title: the lines at the top set in its largest type, when that type stands out from the body's.
std::string title_lines(std::vector<SizedWord> const& words, double page_height)
{
    if (words.empty())
        return {};
    std::vector<double> sizes;
    double largest = 0;
    for (auto const& word : words) {
        sizes.push_back(word.size);
        if (word.box.top < page_height / 2)
            largest = std::max(largest, word.size);
    }
    std::ranges::nth_element(sizes, sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2));
    auto const body = sizes[sizes.size() / 2];
    if (largest < body * 1.15)
        return {};
    std::vector<TextBox> title_words;
    for (auto const& word : words)
        if (word.size >= largest - 0.5 && word.box.top < page_height / 2)
            title_words.push_back(word.box);
    auto const lines = group_lines(title_words);
    std::string title = lines.front().text;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        if (lines[index].top - lines[index - 1].bottom > largest * 1.2)
            break;
        title += ' ' + lines[index].text;
    }
    return title;
}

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
        if (auto part = std::string(trim_white_space(std::string_view(list).substr(start, end - start))); !part.empty())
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
    for (auto const* name : { "prism:publicationDate", "prism:coverDate", "dc:date" })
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
    auto const xmp = utf8(document->metadata());
    text.title = utf8(document->info_key("Title"));
    if (text.title.empty())
        if (auto const title = xmp_element(xmp, "dc:title"); title && !xmp_items(*title).empty())
            text.title = xmp_items(*title).front();
    text.authors = split_author_info(utf8(document->info_key("Author")));
    if (text.authors.empty())
        text.authors = xmp_creators(xmp);
    text.year = xmp_year(xmp);
    if (!text.year) {
        if (auto const created = document->info_date_t("CreationDate"); created > 0) {
            std::tm parts {};
            if (gmtime_r(&created, &parts))
                text.year = parts.tm_year + 1900;
        }
    }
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
                    if (index == 0 && box.has_font_info())
                        sized.push_back({ words.back(), box.get_font_size() });
                }
            }
            if (index == 0)
                text.first_page_title = title_lines(sized, page->page_rect().height());
            read.lines = group_lines(words);
        }
        text.pages.push_back(std::move(read));
    }
    return text;
}

}
