#pragma once
// Where the application keeps its data, log and runtime files, from the XDG base directories joined with the
// application identifier.
#include "host/host.h"
#include <functional>
#include <optional>
#include <string>

namespace fenk {

using EnvironmentLookup = std::function<std::optional<std::string>(char const* name)>;

std::optional<std::string> process_environment(char const* name);

// data_dir = $XDG_DATA_HOME (else ~/.local/share) / identifier; log_dir = data_dir/logs. Relative XDG values are
// ignored, as the XDG rules say. documents_dir is left for the platform layer, which knows the user's folders.
AppPaths resolve_app_paths(std::string_view identifier, EnvironmentLookup const& = process_environment);

// $XDG_RUNTIME_DIR, else a private folder of ours under /tmp (created 0700, refused if someone else owns it).
Result<std::filesystem::path> runtime_folder(std::string_view identifier, EnvironmentLookup const& = process_environment);

// Starts the log file "fenk.log" in the log folder, besides standard output.
void start_logging(AppPaths const&);

}
