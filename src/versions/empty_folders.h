#pragma once
// Git keeps files, never folders: a folder with nothing in it is in no snapshot. Each version therefore names the
// project's empty folders in its message, after the label, so that a restore can tell a folder the user had from
// one that came later, and bring the empty ones back.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

// The folders under `root` with nothing in them, as root-relative paths with "/", sorted; never inside a folder
// the snapshots leave out, never through a link.
std::vector<std::string> empty_folders(std::filesystem::path const& root);

// The message's body that records them: "Empty folders: none", or "Empty folders:" and one path a line.
std::string empty_folders_record(std::vector<std::string> const& folders);

// The folders a version's whole message records; none for a version saved before versions recorded them.
std::optional<std::vector<std::string>> read_empty_folders_record(std::string_view message);

}
