#pragma once
// A page of a stored PDF as a picture: rendered at 1.5 × 72 dpi on white paper, or less for a page so large that
// its picture would pass `largest_page_image_pixels`.
#include "base/result.h"
#include <filesystem>
#include <string>

namespace fenk::engine {

inline constexpr double page_image_dpi = 108;
// A poster-sized page at full resolution; a page of a few hundred bytes can ask for 200 inches square, which at
// 108 dpi is gigabytes of pixels.
inline constexpr double largest_page_image_pixels = 16'000'000;

// The resolution a page of this size in points is rendered at: 108 dpi, or less to stay within the pixel bound.
double page_image_resolution(double width_points, double height_points);

// The page (from 1) as PNG bytes. Errors: "file not found" (missing, unreadable or encrypted), "page not found".
Result<std::string> render_page_png(std::filesystem::path const& pdf, int page);

}
