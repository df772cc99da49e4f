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
// ignored, as the XDG rules say. With neither variable nor HOME, the private folder "<identifier>-data-<uid>" under
// the temporary folder. documents_dir is left for the platform layer, which knows the user's folders.
Result<AppPaths> resolve_app_paths(std::string_view identifier, EnvironmentLookup const& = process_environment);

// $XDG_RUNTIME_DIR, else the private folder "<identifier>-<uid>" under the temporary folder.
Result<std::filesystem::path> runtime_folder(
    std::string_view identifier, EnvironmentLookup const& = process_environment);

// <temporary folder>/<name>-<uid>, created with mode 0700; refused ("<what> <folder> is not private to this user")
// when it is not a folder of ours that only we can enter.
Result<std::filesystem::path> private_temporary_folder(std::string const& name, std::string_view what);

// Starts the log file "fenk.log" in the log folder, besides standard output.
void start_logging(AppPaths const&);

}
