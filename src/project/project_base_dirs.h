#pragma once
// Where new manuscripts go by default, the picker for another base folder, and the SSH host aliases.
#include "base/result.h"
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

class Host;
struct AppPaths;

// FENK_MANUSCRIPTS_DIR when set and not blank; else "Fenk" in the documents folder (the XDG one, else
// ~/Documents when it exists, else the home folder). Never a path relative to the current folder.
Result<std::filesystem::path> default_manuscripts_dir(AppPaths const&);

Result<std::string> project_default_base_dir(Host const&);
// The chosen folder's canonical path as text, or null when the user cancels.
Result<nlohmann::json> project_choose_base_dir(Host&);
// Shows the manuscripts folder itself, which lies outside every open project: only an existing folder, by its
// absolute path, never a file.
Result<void> project_reveal_base_dir(Host&, std::string const& path);

// Host aliases of "Host" lines in ~/.ssh/config, first appearance first; patterns and negations left out.
std::vector<std::string> parse_ssh_hosts(std::string_view config);
std::vector<std::string> project_ssh_hosts();

}
