#pragma once
// The supervisor's state machine: all engine state, changed only by `handle`, one message at a time. Pure: every
// effect (processes, timers, probes, events, clock, random source, log) goes through `SupervisorEffects`.
//
//   idle ──Start──> spawning ──> starting ──probe not ready──> warming ──probe ready + token──> ready
//                      │  ^                                                                   │  ^
//                      │  └──RestartDue── restarting <──exit, time-out, token refused,        v  │ health
//                      │                     │            3 silent health checks ─────── degraded
//                      v                     v limits
//                   failed <─────────────────┘
//   attached engine: starting ──> ready <──> degraded; 3 silent checks ──> reconnecting ──answers──> ready
//   Shutdown from any state: stopping ──> idle (neither published)
#include "supervisor/effects.h"
#include "supervisor/engine_state.h"
#include "supervisor/messages.h"
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fenk {

// The user-facing text of a give-up, from the reason of the last crash.
std::string failure_message(std::size_t crash_count, std::string const& reason);
// Keeps the instants at most `window` before `now`, in their order.
std::vector<std::chrono::steady_clock::time_point> prune_crash_history(
    std::vector<std::chrono::steady_clock::time_point> times, std::chrono::steady_clock::time_point now,
    std::chrono::milliseconds window);
// base × 2^attempt, at most `cap`, also when the power overflows.
std::chrono::milliseconds backoff_ceiling(
    std::uint32_t attempt, std::chrono::milliseconds base, std::chrono::milliseconds cap);
// The next pause of the start-up probes: × 1.5, fraction dropped, at most `longest`.
std::chrono::milliseconds next_probe_delay(std::chrono::milliseconds delay, std::chrono::milliseconds longest);

class SupervisorCore {
public:
    explicit SupervisorCore(SupervisorEffects& effects, SupervisorTimings timings = {})
        : m_effects(effects)
        , m_timings(timings)
    {
    }

    void handle(SupervisorMessage message);

    EngineState state() const { return m_state; }
    std::uint64_t generation() const { return m_generation; }
    std::optional<EngineEndpoint> const& connection() const { return m_connection; }
    std::optional<EngineStatusEvent> const& last_status() const { return m_last_status; }

private:
    void on(supervisor_message::Start const&);
    void on(supervisor_message::Restart const&);
    void on(supervisor_message::Shutdown const&);
    void on(supervisor_message::Connection const&);
    void on(supervisor_message::FsConnection const&);
    void on(supervisor_message::Status const&);
    void on(supervisor_message::Handshake const&);
    void on(supervisor_message::Exited const&);
    void on(supervisor_message::WarmupTimeout const&);
    void on(supervisor_message::ProbeDue const&);
    void on(supervisor_message::ProbeResult const&);
    void on(supervisor_message::ValidationResult const&);
    void on(supervisor_message::ExternalProbeResult const&);
    void on(supervisor_message::HealthTick const&);
    void on(supervisor_message::HealthResult const&);
    void on(supervisor_message::RestartDue const&);

    void set_state(EngineState);
    void mark_ready(EngineEndpoint);
    void fail(std::string reason);
    void spawn_engine();
    void on_crash(std::uint64_t generation, std::string const& reason);
    void on_warmup_timeout(std::uint64_t generation);
    void schedule_probe(std::uint64_t generation, std::chrono::milliseconds delay);
    void enter_ready();
    void schedule_health_tick(std::uint64_t generation, std::uint64_t tick);
    bool validate_at_startup();
    EngineEndpoint current_endpoint() const;
    bool is_current(std::uint64_t generation) const { return generation == m_generation; }
    bool is_settled() const; // idle, failed or stopping: probes have nothing left to do

    SupervisorEffects& m_effects;
    SupervisorTimings m_timings;
    std::vector<std::chrono::steady_clock::time_point> m_crash_times;
    std::optional<EngineEndpoint> m_connection;
    std::optional<std::string> m_base_url;
    std::optional<std::string> m_session_token;
    std::optional<std::string> m_fs_token;
    std::optional<std::string> m_failure_reason;
    std::optional<EngineStatusEvent> m_last_status;
    std::optional<std::uint64_t> m_child; // generation of the running launched process
    std::optional<std::chrono::steady_clock::time_point> m_warmup_deadline;
    std::uint64_t m_generation = 0;
    std::uint64_t m_health_tick = 0;
    std::uint32_t m_restarts_since_ready = 0;
    std::uint32_t m_restart_attempt = 0;
    std::uint32_t m_health_failures = 0;
    bool m_stopping = false;
    bool m_external = false;
    EngineState m_state = EngineState::Idle;
};

}
