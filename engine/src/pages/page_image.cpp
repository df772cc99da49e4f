#include "pages/page_image.h"
#include "pages/png.h"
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

Result<std::string> render_page_png(std::filesystem::path const& pdf, int page_number)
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
