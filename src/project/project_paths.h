#pragma once
// Turning the user's typed names into file and folder names. Confining the renderer's relative paths to an open
// root is base/confine.h.
#include "base/confine.h"
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk {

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
