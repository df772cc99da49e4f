#pragma once
// Turning the renderer's relative paths and the user's typed names into paths that stay inside an open root.
#include "base/result.h"
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

enum class MustExist { No, Yes };

constexpr std::size_t max_relative_path_bytes = 4096;

// An absolute path inside `root`, also after every link on the way is resolved, or "path is too long",
// "path escapes the project root", "file not found". A missing tail keeps its spelling after the canonical
// existing ancestor.
Result<std::filesystem::path> resolve_in_root(std::filesystem::path const& root, std::string_view relative, MustExist);

// Component-wise: the root itself lies inside the root.
bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& root);

// The path below `root` as text joined with "/"; empty for the root itself or a path outside it.
std::string relative_to_root(std::filesystem::path const& root, std::filesystem::path const& path);

// Drops characters no file system on any desktop accepts and turns separators into spaces.
void filter_name_chars(std::string_view text, std::string& out);

// A single file or folder name of at most `max_characters` code points, possibly empty: no leading dots, no
// trailing dots or spaces, runs of white space as one space.
std::string sanitize_name(std::string_view text, std::size_t max_characters);

// A single file or folder name, possibly empty.
std::string sanitize_entry_name(std::string_view text);

// The name, else "name 2", "name 3", ...: the first one that names no entry in `folder`.
std::string unique_child_name(std::filesystem::path const& folder, std::string const& name);

}
