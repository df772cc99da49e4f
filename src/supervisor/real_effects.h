#pragma once
// The supervisor's effects on this machine. Called from the actor thread only (and destroyed after it has ended),
// except `run_aside`; its helper threads talk back solely through the channel. Probes run on threads of the
// supervisor's own, so no backlog of commands can delay the engine's start-up or its health checks.
#include "base/child_process.h"
#include "host/host.h"
#include "lib/channel.h"
#include "lib/worker_pool.h"
#include "supervisor/effects.h"
#include "supervisor/supervisor.h"
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace fenk {

using SupervisorChannel = Channel<SupervisorMessage>;

// One thread delivering messages into the channel when their delay has passed.
class SupervisorTimer {
public:
    explicit SupervisorTimer(std::shared_ptr<SupervisorChannel>);
    ~SupervisorTimer(); // Pending messages are dropped.
    void send_after(std::chrono::milliseconds, SupervisorMessage);

private:
    void run();

    std::shared_ptr<SupervisorChannel> m_channel;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, SupervisorMessage> m_pending;
    bool m_stopping = false;
    std::thread m_thread;
};

class RealSupervisorEffects final : public SupervisorEffects {
public:
    RealSupervisorEffects(Host&, SupervisorOptions const&, std::shared_ptr<SupervisorChannel>);
    ~RealSupervisorEffects() override;

    std::chrono::steady_clock::time_point now() override;
    double random_unit() override;
    std::string random_token() override;
    std::optional<std::string> environment(std::string const& name) override;
    bool exists(std::filesystem::path const&) override;
    Result<EngineLocations> engine_locations() override;
    void log(LogLevel, std::string const& message) override;
    void emit_status(EngineStatusEvent const&) override;

    std::optional<SpawnFailure> spawn_engine(LaunchPlan const&, std::uint64_t generation) override;
    void stop_engine(std::uint64_t generation) override;
    bool wait_for_exit(std::uint64_t generation, std::chrono::milliseconds limit) override;
    void release_engine(std::uint64_t generation) override;

    void send_after(std::chrono::milliseconds delay, SupervisorMessage) override;
    void probe_health(std::string const& base_url, std::uint64_t generation, std::chrono::milliseconds delay) override;
    void validate_token(std::string const& base_url, std::string const& token, std::uint64_t generation) override;
    void check_health(std::string const& base_url, std::uint64_t generation, std::uint64_t tick) override;
    void probe_external(std::string const& base_url, std::string const& token, std::uint64_t generation) override;

    // Runs `job` on the supervisor's own threads; safe from any thread.
    void run_aside(std::function<void()> job);

private:
    // A launched engine: the monitor reaps it under the mutex, so a kill never reaches a recycled process group.
    struct EngineProcess {
        std::mutex mutex;
        std::condition_variable exited_changed;
        ChildProcess child;
        bool exited = false;
        explicit EngineProcess(ChildProcess process)
            : child(std::move(process))
        {
        }
    };
    struct HelperThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void start_helper(std::function<void()> body);
    void join_finished_helpers();
    static void monitor(std::shared_ptr<EngineProcess>, std::shared_ptr<SupervisorChannel>, std::uint64_t generation);
    static void read_output(UniqueFd output, std::shared_ptr<SupervisorChannel>, std::uint64_t generation);

    Host& m_host;
    SupervisorOptions m_options;
    std::shared_ptr<SupervisorChannel> m_channel;
    SupervisorTimer m_timer;
    std::map<std::uint64_t, std::shared_ptr<EngineProcess>> m_processes;
    std::vector<std::shared_ptr<EngineProcess>> m_released; // still killed at teardown if running
    std::vector<HelperThread> m_helpers;
    // At most one start-up probe and one health check are out at a time, plus those of a replaced engine running out.
    WorkerPool m_probes { { .base = 1, .limit = 16 } };
};

}
