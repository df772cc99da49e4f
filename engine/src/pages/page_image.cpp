#include "pages/page_image.h"
#include "pages/png.h"
#include "references/pdf_reader.h"
#include "references/pdf_text.h"
#include <charconv>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace fenk::engine {

double page_image_resolution(double width_points, double height_points)
{
    auto const width = std::max(width_points, 1.0) / 72; // Inches.
    auto const height = std::max(height_points, 1.0) / 72;
    auto dpi = std::min(page_image_dpi, std::sqrt(largest_page_image_pixels / (width * height)));
    // The renderer rounds each side up to whole pixels.
    while (std::ceil(width * dpi) * std::ceil(height * dpi) > largest_page_image_pixels)
        dpi *= 0.999;
    return dpi;
}

Result<std::string> render_page_png_here(std::filesystem::path const& pdf, int page_number)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf.string()));
    if (!document || document->is_locked())
        return Error { "file not found", ErrorKind::NotFound };
    if (page_number < 1 || page_number > document->pages())
        return Error { "page not found", ErrorKind::NotFound };
    std::unique_ptr<poppler::page> page(document->create_page(page_number - 1));
    if (!page)
        return Error { "page not found", ErrorKind::NotFound };
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xFFFFFFFF);
    auto const box = page->page_rect();
    auto const dpi = page_image_resolution(box.width(), box.height());
    auto const picture = renderer.render_page(page.get(), dpi, dpi);
    if (!picture.is_valid())
        return Error { "cannot render the page" };
    std::string rgb;
    rgb.reserve(static_cast<std::size_t>(picture.width()) * picture.height() * 3);
    for (int y = 0; y < picture.height(); ++y) {
        auto const* row = picture.const_data() + static_cast<std::ptrdiff_t>(y) * picture.bytes_per_row();
        for (int x = 0; x < picture.width(); ++x) {
            std::uint32_t pixel; // Native-endian 0xAARRGGBB over opaque white paper.
            std::memcpy(&pixel, row + x * 4, sizeof pixel);
            rgb += static_cast<char>((pixel >> 16) & 0xFF);
            rgb += static_cast<char>((pixel >> 8) & 0xFF);
            rgb += static_cast<char>(pixel & 0xFF);
        }
    }
    return encode_png(picture.width(), picture.height(), rgb);
}

}

namespace fenk::engine {

// A picture of a page is at most 16 million pixels: its PNG never comes near this.
static constexpr std::size_t largest_png = 128u << 20;

Result<std::string> render_page_png(std::filesystem::path const& pdf, int page)
{
    std::string png;
    auto run = run_pdf_reader(
        { std::string(page_renderer_mode), pdf.string(), std::to_string(page) }, [&](std::string_view bytes) {
            png.append(bytes);
            return png.size() <= largest_png;
        });
    if (!run)
        return run.error();
    if (run->stopped)
        return Error { page_too_large, ErrorKind::Unprocessable };
    if (!run->outcome.status.success())
        return reader_failure(*run);
    return png;
}

std::optional<int> run_as_page_renderer(int argc, char** argv)
{
    if (argc < 2 || argv[1] != page_renderer_mode)
        return std::nullopt;
    if (argc != 4)
        return 2;
    bound_reader_process();
    try {
        int page = 0;
        std::string_view const number = argv[3];
        std::from_chars(number.data(), number.data() + number.size(), page);
        allow_reader_seconds(reader_seconds_per_page);
        auto png = render_page_png_here(argv[2], page);
        if (!png)
            return tell_reader_failure(png.error());
        std::fwrite(png->data(), 1, png->size(), stdout);
        std::fflush(stdout);
        return 0;
    } catch (std::bad_alloc const&) {
        return tell_reader_failure({ page_too_large, ErrorKind::Unprocessable });
    }
}

}
