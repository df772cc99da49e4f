#include "engine_process.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace fenk::engine::testing {

EngineProcess EngineProcess::start(std::map<std::string, std::string> const& environment)
{
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string const text = *entry;
        auto const equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (auto const& [name, value] : environment)
        merged[name] = value;
    std::vector<std::string> texts;
    for (auto const& [name, value] : merged)
        texts.push_back(name + "=" + value);
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);

    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    char path[] = FENK_ENGINE_PATH;
    char* arguments[] = { path, nullptr };
    pid_t pid = -1;
    int const failed = ::posix_spawn(&pid, path, &actions, nullptr, arguments, pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (failed != 0) {
        ::close(pipe_ends[0]);
        throw std::runtime_error("cannot start the engine");
    }
    return EngineProcess(pid, pipe_ends[0]);
}

EngineProcess::EngineProcess(EngineProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_output(std::exchange(other.m_output, -1))
    , m_buffer(std::move(other.m_buffer))
    , m_exit(other.m_exit)
{
}

EngineProcess::~EngineProcess()
{
    if (m_pid > 0 && !m_exit) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0)
        ::close(m_output);
}

std::optional<std::string> EngineProcess::read_line(std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto const newline = m_buffer.find('\n'); newline != std::string::npos) {
            auto line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd waiting { m_output, POLLIN, 0 };
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        auto const got = ::read(m_output, chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

int EngineProcess::read_handshake()
{
    auto const line = read_line();
    std::string const prefix = "WQ_ENGINE_HANDSHAKE {\"port\":";
    if (!line || !line->starts_with(prefix) || !line->ends_with("}"))
        throw std::runtime_error("no handshake: " + line.value_or("(nothing)"));
    return std::stoi(line->substr(prefix.size()));
}

std::optional<int> EngineProcess::wait(std::chrono::milliseconds timeout)
{
    if (m_exit)
        return m_exit;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return m_exit;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void EngineProcess::signal(int number) { ::kill(m_pid, number); }

TemporaryFolder::TemporaryFolder(std::string const& name)
    : path(std::filesystem::canonical(std::filesystem::temp_directory_path())
        / ("fenk-" + name + "-" + std::to_string(::getpid())))
{
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TemporaryFolder::~TemporaryFolder() { std::filesystem::remove_all(path); }

std::string read_all(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}
