#pragma once
// A page of a stored PDF as a picture: rendered at 1.5 × 72 dpi on white paper.
#include "base/result.h"
#include <filesystem>
#include <string>

namespace fenk::engine {

inline constexpr double page_image_dpi = 108;

// The page (from 1) as PNG bytes. Errors: "file not found" (missing, unreadable or encrypted), "page not found".
Result<std::string> render_page_png(std::filesystem::path const& pdf, int page);

}
