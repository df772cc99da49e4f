#pragma once
// The one containment check for every path a caller names inside an authorised folder: lexical first (no disk
// access for "..", absolute paths), then canonical, so a link inside the root that leads out is refused too.
#include "base/result.h"
#include <filesystem>
#include <string_view>

namespace fenk::engine {

enum class Target {
    MustExist,
    MayBeMissing, // For writes: resolved through the deepest existing ancestor.
};

inline constexpr std::size_t relative_path_limit = 4096; // Bytes.

// `root` must be canonical. Errors: "path is too long", "path escapes the project root", "file not found".
Result<std::filesystem::path> resolve_in_root(std::filesystem::path const& root, std::string_view relative, Target);

// Component by component: "/a/bc" does not lie inside "/a/b". The root lies inside itself.
bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& root);

// Drops "." and empty components and applies ".." without touching the disk (never above the top).
std::filesystem::path normalise_lexically(std::filesystem::path const&);

}
