#include "supervisor/real_effects.h"
#include "base/hex.h"
#include "base/text.h"
#include "supervisor/launch.h"
#include "supervisor/probes.h"
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <openssl/rand.h>
#include <poll.h>
#include <random>

namespace fenk {

namespace message = supervisor_message;

static constexpr std::string_view log_target = "fenk_desktop_lib::supervisor";
// The handshake is one short line; other output is log text. Longer lines are logged cut.
static constexpr std::size_t longest_engine_line = 64 * 1024;

// Timer.

SupervisorTimer::SupervisorTimer(std::shared_ptr<SupervisorChannel> channel)
    : m_channel(std::move(channel))
    , m_thread([this] { run(); })
{
}

SupervisorTimer::~SupervisorTimer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SupervisorTimer::send_after(std::chrono::milliseconds delay, SupervisorMessage message)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.emplace(std::chrono::steady_clock::now() + delay, std::move(message));
    }
    m_wake.notify_all();
}

void SupervisorTimer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_pending.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto const first = m_pending.begin();
        if (std::chrono::steady_clock::now() < first->first) {
            m_wake.wait_until(lock, first->first);
            continue;
        }
        auto message = std::move(first->second);
        m_pending.erase(first);
        lock.unlock(); // The send may wait for room in the channel.
        m_channel->send(std::move(message));
        lock.lock();
    }
}

// Effects.

RealSupervisorEffects::RealSupervisorEffects(
    Host& host, SupervisorOptions const& options, std::shared_ptr<SupervisorChannel> channel)
    : m_host(host)
    , m_options(options)
    , m_channel(channel)
    , m_timer(channel)
{
}

RealSupervisorEffects::~RealSupervisorEffects()
{
    auto kill = [](EngineProcess& process) {
        std::lock_guard lock(process.mutex);
        if (!process.exited)
            process.child.kill_group(SIGKILL);
    };
    for (auto& [generation, process] : m_processes)
        kill(*process);
    for (auto& process : m_released)
        kill(*process);
    // The kills end every monitor and, with the pipes closed, every reader.
    for (auto& helper : m_helpers)
        helper.thread.join();
}

std::chrono::steady_clock::time_point RealSupervisorEffects::now() { return std::chrono::steady_clock::now(); }

static bool fill_random(std::uint8_t* bytes, std::size_t count)
{
    if (RAND_bytes(bytes, static_cast<int>(count)) == 1)
        return true;
    std::random_device device; // Seeded by the system as well, if OpenSSL's generator is unavailable.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(device());
    return true;
}

double RealSupervisorEffects::random_unit()
{
    std::array<std::uint8_t, 8> bytes {};
    fill_random(bytes.data(), bytes.size());
    std::uint64_t value = 0;
    for (auto byte : bytes)
        value = (value << 8) | byte;
    return static_cast<double>(value >> 11) / static_cast<double>(std::uint64_t(1) << 53);
}

std::string RealSupervisorEffects::random_token()
{
    std::array<std::uint8_t, 24> bytes {};
    fill_random(bytes.data(), bytes.size());
    return hex_encode(bytes);
}

std::optional<std::string> RealSupervisorEffects::environment(std::string const& name)
{
    char const* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    std::string text(value);
    if (lossy_utf8(text) != text)
        return std::nullopt;
    return text;
}

bool RealSupervisorEffects::exists(std::filesystem::path const& path)
{
    std::error_code error;
    auto const status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

Result<EngineLocations> RealSupervisorEffects::engine_locations()
{
    auto const& resources = m_host.paths().resources_dir;
    if (resources.empty())
        return Error { "the resources folder is unknown" };
    return EngineLocations { resources, m_options.engine_path.value_or(std::filesystem::path()),
        m_host.paths().data_dir, m_options.host_tools };
}

void RealSupervisorEffects::log(LogLevel level, std::string const& message) { log_record(level, log_target, message); }

void RealSupervisorEffects::emit_status(EngineStatusEvent const& event)
{
    m_host.emit("engine:status", nlohmann::json(event));
}

std::optional<SpawnFailure> RealSupervisorEffects::spawn_engine(LaunchPlan const& plan, std::uint64_t generation)
{
    join_finished_helpers();
    int error_code = 0;
    auto spawned = ChildProcess::spawn(
        SpawnOptions {
            .program = plan.program,
            .arguments = plan.arguments,
            .environment = environment_with(plan.environment),
            .working_directory = std::nullopt,
            .stdin_mode = StdinMode::Inherit,
            .stdout_mode = OutputMode::Pipe,
            .stderr_mode = OutputMode::Inherit,
        },
        &error_code);
    if (!spawned)
        return SpawnFailure { spawned.error().text, error_code == ENOENT };
    UniqueFd output = std::move(spawned->stdout_pipe());
    auto process = std::make_shared<EngineProcess>(std::move(spawned.value()));
    m_processes[generation] = process;
    start_helper([process, channel = m_channel, generation] { monitor(process, channel, generation); });
    if (output)
        start_helper([fd = std::make_shared<UniqueFd>(std::move(output)), channel = m_channel, generation] {
            read_output(std::move(*fd), channel, generation);
        });
    return std::nullopt;
}

void RealSupervisorEffects::stop_engine(std::uint64_t generation)
{
    auto it = m_processes.find(generation);
    if (it == m_processes.end())
        return;
    std::lock_guard lock(it->second->mutex);
    if (!it->second->exited)
        it->second->child.kill_group(SIGKILL);
}

bool RealSupervisorEffects::wait_for_exit(std::uint64_t generation, std::chrono::milliseconds limit)
{
    auto it = m_processes.find(generation);
    if (it == m_processes.end())
        return true;
    auto& process = *it->second;
    std::unique_lock lock(process.mutex);
    return process.exited_changed.wait_for(lock, limit, [&] { return process.exited; });
}

void RealSupervisorEffects::release_engine(std::uint64_t generation)
{
    auto it = m_processes.find(generation);
    if (it == m_processes.end())
        return;
    {
        std::lock_guard lock(it->second->mutex);
        if (!it->second->exited)
            m_released.push_back(it->second);
    }
    m_processes.erase(it);
    std::erase_if(m_released, [](auto const& process) {
        std::lock_guard lock(process->mutex);
        return process->exited;
    });
}

void RealSupervisorEffects::monitor(
    std::shared_ptr<EngineProcess> process, std::shared_ptr<SupervisorChannel> channel, std::uint64_t generation)
{
    if (int const pidfd = process->child.pidfd(); pidfd >= 0) {
        pollfd ready { pidfd, POLLIN, 0 };
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) { }
    } else {
        for (;;) {
            {
                std::lock_guard lock(process->mutex);
                if (process->child.try_wait())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::optional<std::int32_t> code;
    {
        std::lock_guard lock(process->mutex);
        code = process->child.wait().code;
        process->exited = true;
    }
    process->exited_changed.notify_all();
    channel->send(message::Exited { generation, code });
}

void RealSupervisorEffects::read_output(
    UniqueFd output, std::shared_ptr<SupervisorChannel> channel, std::uint64_t generation)
{
    HandshakeScanner scanner;
    auto on_line = [&](std::string_view line) {
        auto const handshake = scanner.take(line);
        switch (handshake.kind) {
        case HandshakeLine::Kind::NotHandshake:
            // Undecodable bytes are shown, not dropped: the pipe must keep draining either way.
            log_info("engine", lossy_utf8(line));
            return;
        case HandshakeLine::Kind::Port:
            channel->send(message::Handshake { generation, handshake.port });
            return;
        case HandshakeLine::Kind::NotJson:
            log_error(log_target, "[engine] could not parse the engine handshake: " + lossy_utf8(handshake.rest));
            return;
        case HandshakeLine::Kind::NoPort:
            log_error(log_target, "[engine] engine handshake had no integer port: " + lossy_utf8(handshake.rest));
            return;
        }
    };
    LineSplitter lines(longest_engine_line);
    std::array<char, 8192> buffer;
    for (;;) {
        auto const count = ::read(output.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), on_line);
    }
    lines.finish(on_line);
}

void RealSupervisorEffects::start_helper(std::function<void()> body)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_helpers.push_back({ std::thread([body = std::move(body), done] {
                             body();
                             done->store(true);
                         }),
        done });
}

void RealSupervisorEffects::join_finished_helpers()
{
    std::erase_if(m_helpers, [](HelperThread& helper) {
        if (!helper.done->load())
            return false;
        helper.thread.join();
        return true;
    });
}

void RealSupervisorEffects::run_aside(std::function<void()> job) { m_probes.post(std::move(job)); }

void RealSupervisorEffects::send_after(std::chrono::milliseconds delay, SupervisorMessage message)
{
    m_timer.send_after(delay, std::move(message));
}

void RealSupervisorEffects::probe_health(
    std::string const& base_url, std::uint64_t generation, std::chrono::milliseconds delay)
{
    m_probes.post([base_url, generation, delay, channel = m_channel, timeout = m_options.timings.probe_timeout] {
        auto const answer = fenk::probe_health(base_url, timeout);
        channel->send(message::ProbeResult { generation, delay, answer.reachable, answer.ready });
    });
}

void RealSupervisorEffects::validate_token(
    std::string const& base_url, std::string const& token, std::uint64_t generation)
{
    m_probes.post([base_url, token, generation, channel = m_channel, timeout = m_options.timings.probe_timeout] {
        channel->send(message::ValidationResult { generation, probe_capabilities(base_url, token, timeout) });
    });
}

void RealSupervisorEffects::check_health(std::string const& base_url, std::uint64_t generation, std::uint64_t tick)
{
    m_probes.post([base_url, generation, tick, channel = m_channel, timeout = m_options.timings.probe_timeout] {
        auto const answer = fenk::probe_health(base_url, timeout);
        channel->send(message::HealthResult { generation, tick, answer.reachable, answer.ready });
    });
}

void RealSupervisorEffects::probe_external(
    std::string const& base_url, std::string const& token, std::uint64_t generation)
{
    m_probes.post([base_url, token, generation, channel = m_channel, timings = m_options.timings] {
        auto const deadline = std::chrono::steady_clock::now() + timings.external_probe_limit;
        auto pause = timings.first_probe_delay;
        std::optional<std::string> result;
        for (;;) {
            if (channel->is_closed())
                return;
            if (std::chrono::steady_clock::now() >= deadline) {
                result = "engine did not become ready";
                break;
            }
            if (fenk::probe_health(base_url, timings.probe_timeout).reachable) {
                log_info(log_target, "[engine] healthy at " + base_url);
                result = probe_capabilities(base_url, token, timings.probe_timeout);
                break;
            }
            // Short naps, so a supervisor that goes away is not kept waiting on us.
            auto const wake = std::chrono::steady_clock::now() + pause;
            while (std::chrono::steady_clock::now() < wake && !channel->is_closed())
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    wake - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
            pause = std::min(std::chrono::milliseconds(pause.count() * 3 / 2), timings.longest_probe_delay);
        }
        channel->send(message::ExternalProbeResult { generation, result });
    });
}

}
