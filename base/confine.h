#pragma once
// The one containment check for every path named inside a folder the user opened: lexical first (no disk access
// for "..", absolute paths), then canonical, so a link inside the root that leads out is refused too.
#include "base/result.h"
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

enum class MustExist { No, Yes };

inline constexpr std::size_t max_relative_path_bytes = 4096;
inline constexpr std::size_t max_file_name_bytes = 255; // One name between slashes.

// Drops "." and empty components and applies ".." without touching the disk, never above the top.
std::filesystem::path normalise_lexically(std::filesystem::path const&);

// Component by component after lexical normalisation: "/a/bc" does not lie inside "/a/b". The root lies inside
// itself.
bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& root);

// The canonical form of `path`, which must lie inside the canonical `root` before and after every link on the way
// is resolved. A missing path (MustExist::No) is resolved through its deepest existing ancestor, which decides where
// the missing names land; they keep their spelling. Errors: "path escapes the project root" (Denied), "file not
// found" (NotFound).
Result<std::filesystem::path> confine_path(
    std::filesystem::path const& root, std::filesystem::path const& path, MustExist);

// `relative` joined to the canonical `root` and confined; an absolute `relative` escapes. Errors: "path is too
// long" (InvalidInput, over 4096 bytes), "path must not contain U+0000" (InvalidInput), and those of confine_path.
Result<std::filesystem::path> resolve_in_root(std::filesystem::path const& root, std::string_view relative, MustExist);

// The path below `root` as UTF-8 text joined with "/" (lossy); empty for the root itself or a path outside it.
std::string relative_to_root(std::filesystem::path const& root, std::filesystem::path const& path);

}
