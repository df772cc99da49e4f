#pragma once
// A page of a stored PDF as a picture: rendered at 1.5 × 72 dpi on white paper, or less for a page so large that
// its picture would pass `largest_page_image_pixels`.
#include "base/result.h"
#include <filesystem>
#include <optional>
#include <string>

namespace fenk::engine {

inline constexpr double page_image_dpi = 108;
// A poster-sized page at full resolution; a page of a few hundred bytes can ask for 200 inches square, which at
// 108 dpi is gigabytes of pixels.
inline constexpr double largest_page_image_pixels = 16'000'000;

// The resolution a page of this size in points is rendered at: 108 dpi, or less to stay within the pixel bound.
double page_image_resolution(double width_points, double height_points);

// The page (from 1) as PNG bytes, rendered by a reader process under bounds of memory and processor time (see
// references/pdf_reader.h). Errors: "file not found" (missing, unreadable or encrypted), "page not found",
// "this PDF page is too large to read".
Result<std::string> render_page_png(std::filesystem::path const& pdf, int page);

// The same rendering in this process, unbounded: the reader process runs it.
Result<std::string> render_page_png_here(std::filesystem::path const& pdf, int page);

// Runs this process as a page's renderer when its arguments ask for one, answering its exit code; nothing otherwise.
std::optional<int> run_as_page_renderer(int argc, char** argv);

}
