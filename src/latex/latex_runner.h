#pragma once
// Runs one TeX engine process: bounded capture of both output streams, a deadline that ends the engine and
// everything it started, and package-download notes turned into progress events for the calling window.
#include "latex/latex_compilers.h"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenk {

class Host;

constexpr std::size_t LOG_TAIL_BYTES = 120'000;
constexpr std::size_t STREAM_BUFFER_MAX_BYTES = 240'000;

// Payload of "project:compileProgress".
struct CompileProgress {
    std::uint32_t downloaded; // 1 for the first download note of the compile, then 2, 3, ...
    std::string file;
};
void to_json(nlohmann::json&, CompileProgress const&);

// Exists only for a foreground compile; every run of the compile shares its counter.
struct ProgressSink {
    Host& host;
    std::string window_label;
    std::shared_ptr<std::atomic<std::uint32_t>> downloaded = std::make_shared<std::atomic<std::uint32_t>>(0);
};

struct RunOutput {
    std::string stdout_text; // each line followed by "\n", at most LOG_TAIL_BYTES, the end kept
    std::string stderr_text; // the same; the system's text when the process did not start
    std::optional<int> exit_code; // none after a time-out, a signal or a failed start
    std::optional<int> signal; // the one that ended it, when one did
    bool not_found = false;
    bool timed_out = false;
};

// The program a run would start: a path when it exists, a bare name looked up through the PATH of `environment`
// (relative entries skipped).
std::optional<std::filesystem::path> find_tool(
    std::filesystem::path const& program, EnvironmentPairs const& environment);

// Never fails: every problem is described in the answer. A bare program name is looked up through the PATH
// of `environment` (relative entries skipped). `timeout` is COMPILE_TIMEOUT_SECS outside tests. The process group
// is ended when the app quits while it runs; with `build_dir`, the file beside that folder names it meanwhile
// (build_processes.h).
RunOutput run_tool(std::filesystem::path const& program, std::vector<std::string> const& arguments,
    std::filesystem::path const& working_folder, EnvironmentPairs const& environment, ProgressSink const* progress,
    std::chrono::milliseconds timeout, std::optional<std::filesystem::path> const& build_dir = std::nullopt);

// How a run that gave no exit status of its own ended, in a sentence for the build's log: a signal, the time
// limit, a start that failed. Nothing for a run that exited, or a program that was not found.
std::optional<std::string> how_run_ended(std::filesystem::path const& program, RunOutput const&);

// Sends one event for a line beginning "note: downloading " followed by a word.
void parse_download_progress(ProgressSink const&, std::string_view line);

// The last LOG_TAIL_BYTES bytes, starting at a character boundary.
std::string tail_log(std::string_view text);

}
