/*
 * Starts one external tool with a deadline and turns its two output streams into bounded logs,
 * while lines that announce a package download become progress events for one window. run_tool
 * resolves a bare program name through the PATH of the given environment, spawns it in its own
 * session through run_process, and hands each chunk of bytes to one StreamCollector per stream.
 * Each collector splits the chunks into lines, repairs them with lossy_utf8, passes them to
 * parse_download_progress when a ProgressSink is given, and keeps only a tail with tail_log. Both
 * collectors share the one sink and so one counter. how_run_ended then turns a RunOutput that has
 * no exit code into a sentence for the build's log.
 */
#include "latex/latex_runner.h"
#include "base/child_process.h"
#include "base/os_error.h"
#include "base/text.h"
#include "host/host.h"
#include "latex/build_processes.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace fenk {

void to_json(nlohmann::json& json, CompileProgress const& progress)
{
    // The keys are the ones the window reads from the "project:compileProgress" payload.
    json = { { "downloaded", progress.downloaded }, { "file", progress.file } };
}

std::string tail_log(std::string_view text)
{
    // Text of exactly LOG_TAIL_BYTES also comes back whole.
    if (text.size() <= LOG_TAIL_BYTES)
        return std::string(text);
    std::size_t start = text.size() - LOG_TAIL_BYTES;
    // Continuation bytes look like 10xxxxxx, so stepping past them moves the start to the next
    // lead byte; for valid UTF-8 the result is shorter by at most three bytes. Example: "é" (C3
    // A9) then LOG_TAIL_BYTES - 1 'b': the start lands on A9, moves once, and only the b's remain.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    return std::string(text.substr(start));
}

void parse_download_progress(ProgressSink const& sink, std::string_view line)
{
    constexpr std::string_view prefix = "note: downloading ";
    // The match is case-sensitive and needs the trailing space, so "Note: downloading x" and
    // "note: downloadingx.sty" send nothing.
    if (!line.starts_with(prefix))
        return;
    // Leading blanks are skipped and only the first word becomes the file; a line with nothing
    // after the prefix sends no event and leaves the count unchanged.
    auto const words = split_white_space(line.substr(prefix.size()));
    if (words.empty())
        return;
    // fetch_add returns the value before the increment, so the first note gives 1; the atomic
    // counter lets every collector and run sharing the sink number notes without repeats.
    std::uint32_t const downloaded = sink.downloaded->fetch_add(1) + 1;
    nlohmann::json payload = CompileProgress { downloaded, std::string(words.front()) };
    sink.host.emit_to(sink.window_label, "project:compileProgress", payload);
}

namespace {

// One output stream: lines decoded with replacement characters, so a stray byte never ends the reading.
class StreamCollector {
public:
    // A null progress pointer means lines are only stored, with no events.
    explicit StreamCollector(ProgressSink const* progress)
        : m_progress(progress)
    {
    }
    void feed(std::string_view bytes)
    {
        m_lines.feed(bytes, [this](std::string_view line) { add(line); });
    }
    std::string finish()
    {
        // Flushes a last line that had no line feed; it is stored with one like every other line.
        m_lines.finish([this](std::string_view line) { add(line); });
        return tail_log(m_buffer);
    }

private:
    void add(std::string_view raw_line)
    {
        std::string const line = lossy_utf8(raw_line);
        if (m_progress)
            parse_download_progress(*m_progress, line);
        m_buffer += line;
        m_buffer += '\n';
        // Trimming only after the buffer passes STREAM_BUFFER_MAX_BYTES avoids a copy on every
        // line while memory stays bounded. Example: 3000 lines of 100 bytes cross 240000 bytes
        // once, drop back to about 120000, then finish trims again.
        if (m_buffer.size() > STREAM_BUFFER_MAX_BYTES)
            m_buffer = tail_log(m_buffer);
    }

    ProgressSink const* m_progress;
    LineSplitter m_lines;
    std::string m_buffer;
};

// A PATH in the given pairs wins over the inherited one, even when empty; with neither, the search
// path is empty.
std::string search_path(EnvironmentPairs const& environment)
{
    for (auto const& [name, value] : environment)
        if (name == "PATH")
            return value;
    char const* inherited = std::getenv("PATH");
    return inherited ? inherited : "";
}

}

std::optional<std::filesystem::path> find_tool(
    std::filesystem::path const& program, EnvironmentPairs const& environment)
{
    // A path with a folder part is not searched, only checked for existence; an error from the
    // check counts as absent.
    if (!program.has_parent_path())
        return find_program(program.string(), search_path(environment));
    std::error_code error;
    if (!std::filesystem::exists(program, error))
        return std::nullopt;
    return program;
}

RunOutput run_tool(std::filesystem::path const& program, std::vector<std::string> const& arguments,
    std::filesystem::path const& working_folder, EnvironmentPairs const& environment, ProgressSink const* progress,
    std::chrono::milliseconds timeout, std::optional<std::filesystem::path> const& build_dir)
{
    RunOutput output;
    std::filesystem::path resolved = program;
    // Same resolution as find_tool; a failed lookup reports not_found with the ENOENT text and
    // starts nothing.
    if (!program.has_parent_path()) {
        auto found = find_program(program.string(), search_path(environment));
        if (!found) {
            output.not_found = true;
            output.stderr_text = os_error_text(ENOENT);
            return output;
        }
        resolved = *found;
    }
    // Each pair is wrapped with a present value, so every given variable is set and none is
    // removed.
    std::vector<std::pair<std::string, std::optional<std::string>>> overrides(environment.begin(), environment.end());
    SpawnOptions options {
        .program = resolved,
        .arguments = arguments,
        .environment = environment_with(overrides),
        .working_directory = working_folder,
        .own_session = true, // TeX competes with the window's drawing for the processor otherwise.
    };
    // One collector per stream keeps stdout and stderr in separate logs.
    StreamCollector stdout_collector(progress);
    StreamCollector stderr_collector(progress);
    int spawn_error = 0;
    // A steady clock keeps the deadline from moving when the system time is changed.
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // spawn_error receives the errno of a failed start; the factory registers the new process
    // group, with build_dir, for as long as it runs.
    auto outcome = run_process(
        options, deadline,
        [&](OutputStream stream, std::string_view bytes) {
            (stream == OutputStream::Stdout ? stdout_collector : stderr_collector).feed(bytes);
        },
        &spawn_error, [&](pid_t group) { return std::make_shared<RunningBuild>(group, build_dir); });
    if (!outcome) {
        std::error_code ignored;
        // ENOENT also comes from a missing working folder; only a missing program is "not found".
        output.not_found = spawn_error == ENOENT && !std::filesystem::exists(resolved, ignored);
        output.stderr_text = outcome.error().text;
        return output;
    }
    output.timed_out = outcome->timed_out;
    // After a time-out the process was ended by the deadline, so its status is left out rather
    // than reported as an exit code or signal.
    if (!output.timed_out) {
        output.exit_code = outcome->status.code;
        output.signal = outcome->status.signal;
    }
    // Read after the process ended, so each collector's last unfinished line is included.
    output.stdout_text = stdout_collector.finish();
    output.stderr_text = stderr_collector.finish();
    return output;
}

std::optional<std::string> how_run_ended(std::filesystem::path const& program, RunOutput const& run)
{
    auto const name = program.filename().string();
    // An exit code or a not-found program needs no extra sentence.
    if (run.exit_code || run.not_found)
        return std::nullopt;
    if (run.timed_out)
        return name + " did not finish within the build's time limit and was stopped.";
    if (run.signal) {
        char const* meaning = ::strsignal(*run.signal);
        return name + " was ended by signal " + std::to_string(*run.signal)
            + (meaning ? std::string(" (") + meaning + ")" : "") + " before it finished.";
    }
    // What remains is a failed start, whose stderr_text holds the system's text, e.g. "tectonic
    // could not be started: Permission denied (os error 13)".
    auto const reason = trim_white_space(run.stderr_text);
    return name + " could not be started" + (reason.empty() ? std::string(".") : ": " + std::string(reason));
}

}
