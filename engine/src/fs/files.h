#pragma once
// Reading and writing project files: text only, bounded, and every write atomic.
#include "base/files.h"
#include "base/result.h"
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk::engine {

inline constexpr std::uintmax_t read_limit = 10u << 20;
inline constexpr std::uintmax_t write_limit = 64u << 20;
inline constexpr std::uintmax_t editable_limit = 5u << 20;

// Errors: "file not found", "path is a folder", "file is not a text file", "file is too large to open (limit 10 MiB)".
Result<std::string> read_text_file(std::filesystem::path const&);

// Atomic (base/files.h); missing parent folders are created. Keeps the mode of a file it replaces.
// Errors: "path is a folder", "cannot write file: <cause>".
Result<void> write_file_atomically(std::filesystem::path const& target, std::string_view content);

// Whether the workspace may open a file of this name and size.
bool is_editable(std::string_view name, std::uintmax_t size);

// True when a component below the root is ".git" in any letter case: writes there could plant git hooks.
bool is_inside_git_folder(std::filesystem::path const& path, std::filesystem::path const& root);

}
