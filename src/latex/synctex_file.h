#pragma once
// The SyncTeX file the last compile of a main file left in its build folder, handed to the renderer as it is
// stored (gzip-compressed), with its time so the renderer can tell whether its parsed copy is current.
#include "base/result.h"
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace fenk {

class ProjectRoots;

struct SynctexFile {
    std::string gz_base64;
    double mtime_ms; // whole milliseconds since the Unix epoch; 0 before it
};
void to_json(nlohmann::json&, SynctexFile const&);

// Nothing when there is no usable file; an error only for a root that is not open or no data folder.
// `data_dir` is empty when the application data folder is unknown.
Result<std::optional<SynctexFile>> project_read_synctex(
    ProjectRoots const&, std::filesystem::path const& data_dir, std::string const& root, std::string const& rel_path);

// The file that a compile of (root, main file) leaves behind.
std::filesystem::path synctex_path(
    std::filesystem::path const& data_dir, std::string const& root, std::string const& rel_path);

}
