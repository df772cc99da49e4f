#include "translations/pdf_translator.h"
#include "base/sha256.h"
#include "fs/files.h"
#include "translations/page_layout.h"
#include "translations/pdf_writer.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <set>

namespace fenk::engine {

namespace {

constexpr double render_dpi
    = 108; // The page-image resolution of the engine: sharp enough to read, small enough to send.

std::string page_text_utf8(poppler::ustring const& text)
{
    auto const bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

// The page as shown: its crop box, turned by the page's own rotation.
std::pair<double, double> shown_size(poppler::page const& page)
{
    auto const box = page.page_rect(poppler::crop_box);
    auto const turned = page.orientation() == poppler::page::landscape || page.orientation() == poppler::page::seascape;
    return turned ? std::pair { box.height(), box.width() } : std::pair { box.width(), box.height() };
}

PdfPage translated_page(poppler::page const& page, std::string_view lang)
{
    auto const [width, height] = shown_size(page);
    return PdfPage { .width = width,
        .height = height,
        .content = translated_page_content(lang, page_text_utf8(page.text()), width, height),
        .image = std::nullopt };
}

PdfPage original_page(poppler::page const& page)
{
    auto const [width, height] = shown_size(page);
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    auto const picture = renderer.render_page(&page, render_dpi, render_dpi);

    std::vector<PlacedWord> words;
    for (auto const& box : page.text_list()) {
        auto const bounds = box.bbox();
        words.push_back({ page_text_utf8(box.text()), bounds.x(), bounds.y(), bounds.width(), bounds.height() });
    }
    if (!picture.is_valid())
        return PdfPage { .width = width,
            .height = height,
            .content = original_page_content(width, height, words),
            .image = PdfImage { 1, 1, "\xFF", true } };

    PdfImage image { picture.width(), picture.height(), {}, false };
    auto const pixels = static_cast<std::size_t>(image.pixel_width) * image.pixel_height;
    image.samples.reserve(pixels * 3);
    bool gray = true;
    for (int y = 0; y < picture.height(); ++y) {
        auto const* row = picture.const_data() + static_cast<std::ptrdiff_t>(y) * picture.bytes_per_row();
        for (int x = 0; x < picture.width(); ++x) {
            std::uint32_t pixel; // Native-endian 0xAARRGGBB over an opaque white paper.
            std::memcpy(&pixel, row + x * 4, sizeof pixel);
            auto const red = static_cast<char>((pixel >> 16) & 0xFF), green = static_cast<char>((pixel >> 8) & 0xFF),
                       blue = static_cast<char>(pixel & 0xFF);
            gray = gray && red == green && green == blue;
            image.samples += red;
            image.samples += green;
            image.samples += blue;
        }
    }
    if (gray) { // Most pages of a paper are text: a third of the bytes in every reply.
        for (std::size_t index = 0; index < pixels; ++index)
            image.samples[index] = image.samples[index * 3];
        image.samples.resize(pixels);
        image.gray = true;
    }
    return PdfPage { .width = width,
        .height = height,
        .content = original_page_content(width, height, words),
        .image = std::move(image) };
}

Result<void> write_pdf_file(std::filesystem::path const& target, std::vector<PdfPage> const& pages)
{
    auto pdf = write_pdf(pages);
    if (!pdf)
        return Error { "cannot write the translation: " + pdf.error().text };
    if (auto written = write_file_atomically(target, *pdf); !written)
        return Error { "cannot write the translation: " + written.error().text };
    return {};
}

}

std::string page_file_name(std::uint32_t page)
{
    char name[32];
    std::snprintf(name, sizeof name, "page-%04u.pdf", page);
    return name;
}

Result<void> PdfTranslator::erase_folder(std::filesystem::path const& folder)
{
    std::error_code failure;
    std::filesystem::remove_all(folder, failure);
    if (failure)
        return Error { folder.string() + ": " + failure.message() };
    return {};
}

Result<void> PdfTranslator::erase_all()
{
    std::lock_guard lock(m_mutex);
    return erase_folder(m_folder);
}

Result<PdfTranslation> PdfTranslator::translate(PdfTranslationRequest const& request)
{
    std::lock_guard lock(m_mutex);
    auto digest = sha256_of_file(request.file, "cannot read the PDF");
    if (!digest)
        return digest.error();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(request.file.string()));
    if (!document)
        return Error { "This file is not a PDF", ErrorKind::Unprocessable };
    if (document->is_locked())
        return Error { "This PDF is protected by a password", ErrorKind::Unprocessable };
    auto const total = static_cast<std::uint32_t>(std::max(0, document->pages()));

    auto const folder = m_folder / *digest / request.target_lang;
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure)
        return Error { "cannot write the translation: " + failure.message() };

    auto page_at = [&](std::uint32_t number) {
        return std::unique_ptr<poppler::page>(document->create_page(static_cast<int>(number - 1)));
    };
    std::set<std::uint32_t> wanted;
    if (request.pages) {
        for (auto const number : *request.pages) {
            if (number >= 1 && number <= total)
                wanted.insert(number);
        }
    } else {
        for (std::uint32_t number = 1; number <= total; ++number)
            wanted.insert(number);
    }
    for (auto const number : wanted) {
        auto const file = folder / page_file_name(number);
        if (std::filesystem::exists(file, failure))
            continue;
        auto page = page_at(number);
        if (!page)
            return Error { "cannot read the PDF: page " + std::to_string(number) + " cannot be read" };
        if (auto written = write_pdf_file(file, { translated_page(*page, request.target_lang) }); !written)
            return written.error();
    }

    PdfTranslation translation { .translated_pdf = folder / "translated.pdf", .page_pdfs = {}, .total_pages = total };
    std::vector<PdfPage> whole;
    for (std::uint32_t number = 1; number <= total; ++number) {
        auto page = page_at(number);
        if (!page)
            return Error { "cannot read the PDF: page " + std::to_string(number) + " cannot be read" };
        auto const file = folder / page_file_name(number);
        if (std::filesystem::exists(file, failure)) {
            translation.page_pdfs.emplace_back(number, file);
            whole.push_back(translated_page(*page, request.target_lang));
        } else {
            whole.push_back(original_page(*page));
        }
    }
    if (auto written = write_pdf_file(translation.translated_pdf, whole); !written)
        return written.error();
    return translation;
}

}
