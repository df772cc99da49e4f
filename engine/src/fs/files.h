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
// The same for a file confined below a canonical root (base/confine.h), opened relative to the root's descriptor
// (base/beneath.h): a link swapped in after the check leads nowhere. Adds "path escapes the project root".
Result<std::string> read_text_file_in_root(std::filesystem::path const& root, std::filesystem::path const& path);
// The same below an anchor already open (base/beneath.h), for callers that read many files of one root.
Result<std::string> read_text_file_beneath(int anchor, std::filesystem::path const& relative);

// Atomic (base/files.h); missing parent folders are created. Keeps the mode of a file it replaces.
// Errors: "path is a folder", "cannot write file: <cause>".
Result<void> write_file_atomically(std::filesystem::path const& target, std::string_view content);
// The same for a target confined below a canonical root, each folder opened below the last one, so a link swapped
// in after the check leads nowhere. Adds "path escapes the project root".
Result<void> write_file_in_root(
    std::filesystem::path const& root, std::filesystem::path const& target, std::string_view content);

// Whether the workspace may open a file of this name and size.
bool is_editable(std::string_view name, std::uintmax_t size);

// True when a component below the root is ".git" in any letter case: writes there could plant git hooks.
bool is_inside_git_folder(std::filesystem::path const& path, std::filesystem::path const& root);

}
