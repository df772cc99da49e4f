#pragma once
// Child processes started with posix_spawn in a process group of their own, read through pipes and waited
// through a pidfd. A child inherits only its standard streams. Destroying a running ChildProcess kills its whole
// group and reaps it.
#include "base/result.h"
#include "base/unique_fd.h"
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace fenk {

enum class StdinMode { Null, Inherit, Pipe };
enum class OutputMode { Pipe, Inherit, Null };
enum class OutputStream { Stdout, Stderr };
// Kill: the child gets SIGKILL when the thread that spawned it ends, so a crashed parent leaves no child behind.
// Only the child itself: what it starts in turn is ended through its process group.
enum class OnParentExit { Continue, Kill };

struct SpawnOptions {
    std::filesystem::path program; // A path; use find_program to search a PATH value.
    std::vector<std::string> arguments; // Without the program itself.
    std::optional<std::vector<std::string>> environment; // "NAME=value" entries; unset inherits ours.
    std::optional<std::filesystem::path> working_directory;
    StdinMode stdin_mode = StdinMode::Null;
    OutputMode stdout_mode = OutputMode::Pipe;
    OutputMode stderr_mode = OutputMode::Pipe;
    OnParentExit on_parent_exit = OnParentExit::Continue;
    // A session of its own rather than only a group: where the kernel shares the processor among sessions
    // (autogroups), long work such as a LaTeX build then gets a session's share instead of splitting ours with
    // the window's drawing. Its group is still its own, ended the same way.
    bool own_session = false;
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
    UniqueFd& stdin_pipe() { return m_stdin; } // The write end, with StdinMode::Pipe.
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
    static Result<ChildProcess> fork_and_exec(SpawnOptions const&, int* error_code);
    pid_t m_pid = -1;
    UniqueFd m_pidfd;
    UniqueFd m_stdin;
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
// `on_started` learns the process as soon as it runs, and keeps what it answers until the process has ended.
Result<ProcessOutcome> run_process(SpawnOptions const&, std::chrono::steady_clock::time_point deadline,
    std::function<void(OutputStream, std::string_view)> const& on_output, int* spawn_error = nullptr,
    std::function<std::shared_ptr<void>(pid_t)> const& on_started = {});

struct CapturedProcess {
    ProcessOutcome outcome;
    std::string stdout_text;
    std::string stderr_text;
};
Result<CapturedProcess> run_and_capture(
    SpawnOptions const&, std::chrono::steady_clock::time_point deadline, int* spawn_error = nullptr);

// Splits a byte stream into lines (without "\n" or "\r\n"); the unfinished tail waits for more or for finish().
// A line longer than `longest` is handed on cut to that length, and the rest of it is skipped, so a stream without
// line ends cannot make the splitter hold more than `longest` bytes.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t longest = std::string::npos)
        : m_longest(longest)
    {
    }

    template <typename F> void feed(std::string_view bytes, F&& on_line)
    {
        while (!bytes.empty()) {
            auto const nl = bytes.find('\n');
            auto const piece = bytes.substr(0, nl);
            if (!m_skipping) {
                auto const room = m_longest - m_pending.size();
                m_pending.append(piece.substr(0, room));
                if (piece.size() > room) {
                    deliver(on_line);
                    m_skipping = true;
                }
            }
            if (nl == std::string_view::npos)
                return;
            if (!m_skipping)
                deliver(on_line);
            m_skipping = false;
            bytes.remove_prefix(nl + 1);
        }
    }
    template <typename F> void finish(F&& on_line)
    {
        if (!m_pending.empty() && !m_skipping)
            deliver(on_line);
        m_pending.clear();
        m_skipping = false;
    }

private:
    template <typename F> void deliver(F&& on_line)
    {
        std::string_view line = m_pending;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        on_line(line);
        m_pending.clear();
    }

    std::string m_pending;
    std::size_t m_longest;
    bool m_skipping = false; // inside a line already handed on cut
};

// The first executable file named `name` in the ':'-separated `path_value`; relative entries are skipped.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view path_value);

// Our own environment as "NAME=value" entries, with `overrides` set over it (an empty optional removes one).
std::vector<std::string> environment_with(
    std::vector<std::pair<std::string, std::optional<std::string>>> const& overrides);

}
