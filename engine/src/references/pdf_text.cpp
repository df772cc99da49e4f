#include "references/pdf_text.h"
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
    return out.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : out;
}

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
    std::filesystem::path const& path, std::optional<int> page_limit, std::function<void(int, int)> const& progress)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
    if (!document)
        return Error { "the PDF could not be read: the file is damaged or not a PDF" };
    if (document->is_locked())
        return Error { "the PDF could not be read: it is encrypted" };
    PdfText text;
    text.title = utf8(document->info_key("Title"));
    text.author = utf8(document->info_key("Author"));
    text.page_count = document->pages();
    auto const last = page_limit ? std::min(*page_limit, text.page_count) : text.page_count;
    for (int index = 0; index < last; ++index) {
        if (progress)
            progress(index + 1, text.page_count);
        std::unique_ptr<poppler::page> page(document->create_page(index));
        PageText read { index + 1, {}, {} };
        if (page) {
            read.text = utf8(page->text());
            std::vector<TextBox> words;
            for (auto const& box : page->text_list()) {
                auto const bbox = box.bbox();
                if (auto word = utf8(box.text()); !word.empty())
                    words.push_back({ std::move(word), bbox.left(), bbox.top(), bbox.right(), bbox.bottom() });
            }
            read.lines = group_lines(words);
        }
        text.pages.push_back(std::move(read));
    }
    return text;
}

}
