#pragma once
// Child processes started with posix_spawn in a process group of their own, read through pipes and waited
// through a pidfd. A child inherits only its standard streams. Destroying a running ChildProcess kills its whole
// group and reaps it.
#include "base/result.h"
#include "base/unique_fd.h"
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace fenk {

enum class StdinMode { Null, Inherit };
enum class OutputMode { Pipe, Inherit, Null };
enum class OutputStream { Stdout, Stderr };

struct SpawnOptions {
    std::filesystem::path program; // A path; use find_program to search a PATH value.
    std::vector<std::string> arguments; // Without the program itself.
    std::optional<std::vector<std::string>> environment; // "NAME=value" entries; unset inherits ours.
    std::optional<std::filesystem::path> working_directory;
    StdinMode stdin_mode = StdinMode::Null;
    OutputMode stdout_mode = OutputMode::Pipe;
    OutputMode stderr_mode = OutputMode::Pipe;
};

struct ExitStatus {
    std::optional<int> code; // Set when the process exited.
    std::optional<int> signal; // Set when a signal ended it.
    bool success() const { return code == 0; }
};

class ChildProcess {
public:
    // Failure texts come from the system: "No such file or directory (os error 2)" etc; `error_code` gets errno.
    static Result<ChildProcess> spawn(SpawnOptions const&, int* error_code = nullptr);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    int pidfd() const { return m_pidfd.get(); }
    UniqueFd& stdout_pipe() { return m_stdout; }
    UniqueFd& stderr_pipe() { return m_stderr; }

    std::optional<ExitStatus> try_wait();
    ExitStatus wait();
    // Waits until `deadline`; nothing when the process is still running then.
    std::optional<ExitStatus> wait_until(std::chrono::steady_clock::time_point deadline);
    // Signals the whole process group (the child and everything it started).
    void kill_group(int signal);
    bool has_exited() const { return m_status.has_value(); }

private:
    ChildProcess() = default;
    pid_t m_pid = -1;
    UniqueFd m_pidfd;
    UniqueFd m_stdout;
    UniqueFd m_stderr;
    std::optional<ExitStatus> m_status;
};

struct ProcessOutcome {
    ExitStatus status;
    bool timed_out = false; // The deadline passed; the group was killed.
};

// Runs the process to its end, handing every chunk read from its piped outputs to `on_output` as it arrives.
// At `deadline` the whole group is killed. Both pipes are drained while waiting, so a chatty child never stalls.
Result<ProcessOutcome> run_process(SpawnOptions const&, std::chrono::steady_clock::time_point deadline,
    std::function<void(OutputStream, std::string_view)> const& on_output, int* spawn_error = nullptr);

struct CapturedProcess {
    ProcessOutcome outcome;
    std::string stdout_text;
    std::string stderr_text;
};
Result<CapturedProcess> run_and_capture(SpawnOptions const&, std::chrono::steady_clock::time_point deadline, int* spawn_error = nullptr);

// Splits a byte stream into lines (without "\n" or "\r\n"); the unfinished tail waits for more or for finish().
class LineSplitter {
public:
    template<typename F>
    void feed(std::string_view bytes, F&& on_line)
    {
        m_pending.append(bytes);
        std::size_t start = 0;
        for (std::size_t nl; (nl = m_pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string_view line(m_pending.data() + start, nl - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            on_line(line);
        }
        m_pending.erase(0, start);
    }
    template<typename F>
    void finish(F&& on_line)
    {
        if (!m_pending.empty()) {
            std::string_view line = m_pending;
            if (line.back() == '\r')
                line.remove_suffix(1);
            on_line(line);
        }
        m_pending.clear();
    }

private:
    std::string m_pending;
};

// The first executable file named `name` in the ':'-separated `path_value`; relative entries are skipped.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view path_value);

// Our own environment as "NAME=value" entries, with `overrides` set over it (an empty optional removes one).
std::vector<std::string> environment_with(std::vector<std::pair<std::string, std::optional<std::string>>> const& overrides);

}
