/*
 * Starts child processes in a process group or session of their own, through posix_spawn or, when
 * the child must die with its parent, through fork and execve. In both cases each standard stream
 * is wired to a pipe, /dev/null or ours, and every other inherited descriptor is closed. A
 * ChildProcess owns the pid, a pidfd and the parent's pipe ends; its waits cache the exit status,
 * and its destructor kills and reaps a child that is still running. run_process polls the output
 * pipes until they close or a deadline passes, then waits, killing the group on timeout.
 */
#include "base/child_process.h"
#include "base/os_error.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fenk {

namespace {

// A raw system call; it gives -1 when the kernel cannot supply a pidfd.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Exactly one of code and signal is set for an exit or a signal death; any other status leaves
// both empty, and then success() is false.
ExitStatus decode_status(int status)
{
    ExitStatus result;
    if (WIFEXITED(status))
        result.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

// The program's argument and environment arrays as exec wants them, pointing into texts this object owns.
struct ExecArrays {
    explicit ExecArrays(SpawnOptions const& options)
        : arguments { options.program.string() }
        , environment_text(options.environment.value_or(std::vector<std::string>()))
        , inherit(!options.environment)
    {
        // Every argument is in place before any pointer is taken: growing the vector afterwards
        // could move short strings and leave argv dangling.
        arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& entry : environment_text)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    char** environment() { return inherit ? environ : envp.data(); }

    std::vector<std::string> arguments;
    std::vector<std::string> environment_text;
    bool inherit;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// Pairs the spawn action list and the attribute set with their init and destroy calls, so every
// return path releases them.
struct SpawnAttributes {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnAttributes()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnAttributes()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}

Result<ChildProcess> ChildProcess::spawn(SpawnOptions const& options, int* error_code)
{
    // OnParentExit::Kill takes the fork path instead.
    if (options.on_parent_exit == OnParentExit::Kill)
        return fork_and_exec(options, error_code);
    auto fail = [&](int code) -> Error {
        if (error_code)
            *error_code = code;
        return Error { os_error_text(code) };
    };
    SpawnAttributes spawn;
    // The child's pipe ends stay here only until spawn returns. Dropping them then matters,
    // because a write end left open in the parent would keep its read end from ever seeing end of
    // file.
    UniqueFd in_read, in_write, out_read, out_write, err_read, err_write;
    auto make_pipe = [](UniqueFd& read_end, UniqueFd& write_end) -> int {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return errno;
        read_end.reset(fds[0]);
        write_end.reset(fds[1]);
        return 0;
    };
    // Sets up one output stream of the child: nothing for Inherit, /dev/null opened write-only for
    // Null, or a new pipe whose write end is duplicated onto the stream for Pipe. A nonzero result
    // is an error number.
    auto wire = [&](OutputMode mode, UniqueFd& read_end, UniqueFd& write_end, int target) -> int {
        switch (mode) {
        case OutputMode::Inherit:
            return 0;
        case OutputMode::Null:
            return posix_spawn_file_actions_addopen(&spawn.actions, target, "/dev/null", O_WRONLY, 0);
        case OutputMode::Pipe:
            if (int code = make_pipe(read_end, write_end))
                return code;
            // The pipe was made close-on-exec, but its duplicate on 1 or 2 is not; the closefrom
            // action below closes the original in the child.
            return posix_spawn_file_actions_adddup2(&spawn.actions, write_end.get(), target);
        }
        return 0;
    };
    if (options.stdin_mode == StdinMode::Null)
        posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.stdin_mode == StdinMode::Pipe) {
        if (int code = make_pipe(in_read, in_write))
            return fail(code);
        posix_spawn_file_actions_adddup2(&spawn.actions, in_read.get(), 0);
    }
    if (int code = wire(options.stdout_mode, out_read, out_write, 1))
        return fail(code);
    if (int code = wire(options.stderr_mode, err_read, err_write, 2))
        return fail(code);
    // The child keeps its three standard streams and nothing else of ours: descriptors that libraries opened
    // without close-on-exec included.
    if (int code = posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3))
        return fail(code);
    if (options.working_directory)
        posix_spawn_file_actions_addchdir_np(&spawn.actions, options.working_directory->c_str());

    // Own process group, default signal handling and an empty mask, whatever this process set up.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&spawn.attributes, &all);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    // Group 0 means a group numbered like the child's pid, which kill_group signals as -pid. With
    // SETSID, the new session likewise makes the child a group leader.
    posix_spawnattr_setpgroup(&spawn.attributes, 0);
    short const group = options.own_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&spawn.attributes, group | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    ExecArrays exec(options);
    pid_t pid = -1;
    int code = posix_spawn(
        &pid, options.program.c_str(), &spawn.actions, &spawn.attributes, exec.argv.data(), exec.environment());
    if (code != 0)
        return fail(code);

    ChildProcess child;
    child.m_pid = pid;
    // pidfd_open gives -1 where it is unavailable; wait_until polls the pidfd only when one is
    // held.
    child.m_pidfd.reset(pidfd_open(pid));
    child.m_stdin = std::move(in_write);
    child.m_stdout = std::move(out_read);
    child.m_stderr = std::move(err_read);
    return child;
}

// posix_spawn cannot ask for a parent-death signal, so this path forks. Everything the child needs is made before
// the fork: between fork and exec it calls only async-signal-safe functions.
Result<ChildProcess> ChildProcess::fork_and_exec(SpawnOptions const& options, int* error_code)
{
    auto fail = [&](int code) -> Error {
        if (error_code)
            *error_code = code;
        return Error { os_error_text(code) };
    };
    UniqueFd pipes[3][2]; // [stream][read end, write end]
    // Stream 0 is stdin, 1 is stdout and 2 is stderr, matching the descriptors they are later
    // duplicated onto.
    auto const wanted = [&](int stream) {
        return stream == 0 ? options.stdin_mode == StdinMode::Pipe
                           : (stream == 1 ? options.stdout_mode : options.stderr_mode) == OutputMode::Pipe;
    };
    for (int stream = 0; stream < 3; ++stream) {
        int fds[2];
        if (!wanted(stream))
            continue;
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return fail(errno);
        pipes[stream][0].reset(fds[0]);
        pipes[stream][1].reset(fds[1]);
    }
    int report[2]; // The child writes errno here when exec fails; close-on-exec closes it when exec works.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(errno);
    UniqueFd report_read(report[0]), report_write(report[1]);

    ExecArrays exec(options);
    std::string const directory = options.working_directory ? options.working_directory->string() : std::string();
    // -1 when stdin is not Null; a -1 source below leaves that stream inherited.
    int const null_in = options.stdin_mode == StdinMode::Null ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    int const null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    UniqueFd null_in_owner(null_in), null_out_owner(null_out);
    // Taken before the fork so the child can tell whether the process it was forked from is still
    // its parent.
    pid_t const parent = ::getpid();

    pid_t const pid = ::fork();
    if (pid < 0)
        return fail(errno);
    if (pid == 0) {
        // Sends the error number back through the report pipe, then ends with status 127 without
        // running exit handlers.
        auto die = [&](int code) {
            [[maybe_unused]] auto written = ::write(report[1], &code, sizeof code);
            ::_exit(127);
        };
        // As on the posix_spawn path, the child leads a group or session of its own, so kill_group
        // reaches it and what it starts.
        if (options.own_session)
            ::setsid();
        else
            ::setpgid(0, 0);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            die(errno);
        if (::getppid() != parent) // The parent ended before the signal was asked for.
            ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Every handler this process installed is reset to its default; sigaction simply fails,
        // ignored here, for signals that cannot be changed, such as SIGKILL and SIGSTOP.
        struct sigaction default_action { };
        default_action.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction(signal, &default_action, nullptr);
        // For each standard stream, the descriptor to put there: a pipe end, /dev/null, or -1 to
        // keep ours.
        int const sources[3] = { options.stdin_mode == StdinMode::Pipe ? pipes[0][0].get() : null_in,
            options.stdout_mode == OutputMode::Pipe ? pipes[1][1].get()
                                                    : (options.stdout_mode == OutputMode::Null ? null_out : -1),
            options.stderr_mode == OutputMode::Pipe ? pipes[2][1].get()
                                                    : (options.stderr_mode == OutputMode::Null ? null_out : -1) };
        for (int stream = 0; stream < 3; ++stream) {
            if (sources[stream] >= 0 && ::dup2(sources[stream], stream) < 0)
                die(errno);
        }
        // Nothing of ours but `report`, which close-on-exec closes once the exec works.
        unsigned const kept = static_cast<unsigned>(report[1]);
        // Example: with report[1] = 7, descriptors 3 to 6 and 8 upward are closed; when it is 3,
        // only the range above it is closed.
        if (kept > 3)
            ::syscall(SYS_close_range, 3u, kept - 1, 0u);
        ::syscall(SYS_close_range, kept + 1, ~0u, 0u);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0)
            die(errno);
        ::execve(exec.argv[0], exec.argv.data(), exec.environment());
        // Reached only when execve failed; the program path is used as given, with no PATH search.
        die(errno);
    }
    // The parent drops its write end, so the read below sees end of file as soon as the child's
    // copy closes at a successful exec.
    report_write.reset();
    int child_error = 0;
    ssize_t got;
    while ((got = ::read(report_read.get(), &child_error, sizeof child_error)) < 0 && errno == EINTR) { }
    // A whole int means the child failed before or at exec and has already exited, so it is reaped
    // here.
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return fail(child_error);
    }
    ChildProcess child;
    child.m_pid = pid;
    child.m_pidfd.reset(pidfd_open(pid));
    child.m_stdin = std::move(pipes[0][1]);
    child.m_stdout = std::move(pipes[1][0]);
    child.m_stderr = std::move(pipes[2][0]);
    return child;
}

// The moved-from object gets pid -1, so its destructor neither kills nor waits.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_pidfd(std::move(other.m_pidfd))
    , m_stdin(std::move(other.m_stdin))
    , m_stdout(std::move(other.m_stdout))
    , m_stderr(std::move(other.m_stderr))
    , m_status(std::move(other.m_status))
{
}

// Destroying this object first kills and reaps any running child it still held, before it takes
// over the other one.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        this->~ChildProcess();
        new (this) ChildProcess(std::move(other));
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    // A running child is never left behind: its whole group is killed and the child reaped, so no
    // zombie stays.
    if (m_pid > 0 && !m_status) {
        kill_group(SIGKILL);
        wait();
    }
}

std::optional<ExitStatus> ChildProcess::try_wait()
{
    if (m_status || m_pid <= 0)
        return m_status;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    // A matching pid decodes the status. ECHILD means the child can no longer be waited for; an
    // empty status is then recorded so later calls stop asking.
    if (r == m_pid)
        m_status = decode_status(status);
    else if (r < 0 && errno == ECHILD)
        m_status = ExitStatus {};
    return m_status;
}

ExitStatus ChildProcess::wait()
{
    if (m_status || m_pid <= 0)
        return m_status.value_or(ExitStatus {});
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(m_pid, &status, 0);
    while (r < 0 && errno == EINTR);
    m_status = r == m_pid ? decode_status(status) : ExitStatus {};
    return *m_status;
}

// Alternates a non-blocking reap with a poll on the pidfd, which becomes readable when the child
// exits. Each poll is capped at one second so the deadline gets rechecked; without a pidfd, it
// sleeps 10 ms at a time.
std::optional<ExitStatus> ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (auto status = try_wait())
            return status;
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        if (m_pidfd) {
            pollfd p { m_pidfd.get(), POLLIN, 0 };
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            ::usleep(10000);
        }
    }
}

void ChildProcess::kill_group(int signal)
{
    if (m_pid <= 0 || m_status)
        return;
    // -pid signals the group the child leads; if that fails, the child alone is signalled.
    if (::kill(-m_pid, signal) != 0)
        ::kill(m_pid, signal);
}

Result<ProcessOutcome> run_process(SpawnOptions const& options, std::chrono::steady_clock::time_point deadline,
    std::function<void(OutputStream, std::string_view)> const& on_output, int* spawn_error,
    std::function<std::shared_ptr<void>(pid_t)> const& on_started)
{
    auto spawned = ChildProcess::spawn(options, spawn_error);
    if (!spawned)
        return spawned.error();
    auto& child = spawned.value();
    // Let go of after the child has been waited for, whichever way this ends.
    std::shared_ptr<void> const watching = on_started ? on_started(child.pid()) : nullptr;
    ProcessOutcome outcome;
    char buffer[65536];
    UniqueFd* pipes[2] = { &child.stdout_pipe(), &child.stderr_pipe() };
    for (;;) {
        pollfd fds[3];
        int count = 0;
        int which[3];
        // Only pipes still open are polled; `which` maps each poll slot back to stdout (0) or
        // stderr (1).
        for (int i = 0; i < 2; ++i)
            if (*pipes[i]) {
                fds[count] = { pipes[i]->get(), POLLIN, 0 };
                which[count++] = i;
            }
        // Both pipes have closed, or neither was piped: only the exit is left to wait for.
        if (count == 0)
            break;
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timed_out = true;
            break;
        }
        // At most one second per poll, so the deadline is checked again even while the child is
        // silent.
        int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            // POLLHUP and POLLERR also lead to a read, whose 0 or error then closes that pipe.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                on_output(which[i] == 0 ? OutputStream::Stdout : OutputStream::Stderr,
                    std::string_view(buffer, static_cast<std::size_t>(n)));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                pipes[which[i]]->reset();
        }
    }
    if (!outcome.timed_out) {
        // Pipes closed; a grandchild may still hold none of them while the child lingers: bound the wait too.
        if (auto status = child.wait_until(deadline)) {
            outcome.status = *status;
            return outcome;
        }
        outcome.timed_out = true;
    }
    // Reached only on timeout: the whole group is killed, then the child is reaped so the outcome
    // still carries a status.
    child.kill_group(SIGKILL);
    outcome.status = child.wait();
    return outcome;
}

Result<CapturedProcess> run_and_capture(
    SpawnOptions const& options, std::chrono::steady_clock::time_point deadline, int* spawn_error)
{
    CapturedProcess captured;
    auto outcome = run_process(
        options, deadline,
        [&](OutputStream stream, std::string_view bytes) {
            (stream == OutputStream::Stdout ? captured.stdout_text : captured.stderr_text).append(bytes);
        },
        spawn_error);
    if (!outcome)
        return outcome.error();
    captured.outcome = outcome.value();
    return captured;
}

std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view path_value)
{
    // A name containing a slash is returned as a path without any check.
    if (name.find('/') != std::string_view::npos)
        return std::filesystem::path(name);
    std::size_t start = 0;
    // Using `<=` lets a trailing colon yield a last, empty entry. For example, "/usr/bin::/bin"
    // gives "/usr/bin", "" and "/bin", and the empty one is skipped like any relative entry.
    while (start <= path_value.size()) {
        std::size_t end = path_value.find(':', start);
        if (end == std::string_view::npos)
            end = path_value.size();
        std::string_view entry = path_value.substr(start, end - start);
        if (!entry.empty() && entry.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(entry) / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Names keep their order from our environment, and new names from `overrides` are appended in
// their order. When a name appears twice in the environment, its first value wins; names removed
// by an override stay in `order` but are skipped because the map no longer holds them.
std::vector<std::string> environment_with(
    std::vector<std::pair<std::string, std::optional<std::string>>> const& overrides)
{
    std::map<std::string, std::string> values;
    std::vector<std::string> order;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string name(entry.substr(0, eq));
        if (values.emplace(name, std::string(entry.substr(eq + 1))).second)
            order.push_back(name);
    }
    for (auto const& [name, value] : overrides) {
        if (!value) {
            values.erase(name);
            continue;
        }
        if (values.insert_or_assign(name, *value).second)
            order.push_back(name);
    }
    std::vector<std::string> out;
    for (auto const& name : order)
        if (auto it = values.find(name); it != values.end())
            out.push_back(name + "=" + it->second);
    return out;
}

}
