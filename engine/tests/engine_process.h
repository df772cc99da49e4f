#pragma once
// The real fenk-engine, started as the shell starts it: environment set over ours, standard output on a pipe.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace fenk::engine::testing {

class EngineProcess {
public:
    static EngineProcess start(std::map<std::string, std::string> const& environment);
    EngineProcess(EngineProcess&&) noexcept;
    ~EngineProcess(); // Kills and reaps a process still running.

    // The next standard-output line, or nullopt at the end of the stream or after `timeout`.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The port of the handshake, which must be the first line.
    int read_handshake();
    // The exit code, or nullopt when the process did not end within `timeout`; -signal when killed by one.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void signal(int number);
    pid_t pid() const { return m_pid; }

private:
    EngineProcess(pid_t pid, int output)
        : m_pid(pid)
        , m_output(output)
    {
    }
    pid_t m_pid;
    int m_output;
    std::string m_buffer;
    std::optional<int> m_exit;
};

// A file's whole content; empty when it cannot be read.
std::string read_all(std::filesystem::path const&);

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TemporaryFolder {
    std::filesystem::path path;
    explicit TemporaryFolder(std::string const& name);
    ~TemporaryFolder();
};

}
