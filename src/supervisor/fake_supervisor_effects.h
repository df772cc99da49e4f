#pragma once
// A recording SupervisorEffects for the state machine's tests: a fake clock, a fixed random value, scripted spawn
// outcomes and process exits, and every effect written down as a short line.
#include "supervisor/effects.h"
#include <deque>
#include <map>
#include <set>

namespace fenk {

class FakeSupervisorEffects final : public SupervisorEffects {
public:
    std::chrono::steady_clock::time_point clock { std::chrono::hours(1) };
    double unit = 0.5;
    std::map<std::string, std::string> variables;
    std::set<std::filesystem::path> files { "/opt/fenk/fenk-engine" };
    Result<EngineLocations> locations = EngineLocations { "/res", "/opt/fenk/fenk-engine" };
    std::deque<std::optional<SpawnFailure>> spawn_outcomes; // empty: every spawn succeeds
    std::deque<bool> exit_waits; // answers of wait_for_exit; empty: the process has ended

    std::vector<EngineStatusEvent> statuses;
    std::vector<std::string> logs; // "ERROR [engine] …"
    std::vector<std::string> actions; // "spawn 1", "stop 1", "after 500ms RestartDue 1", …
    std::vector<LaunchPlan> plans;
    std::vector<std::pair<std::chrono::milliseconds, SupervisorMessage>> timers;
    int tokens_made = 0;

    std::chrono::steady_clock::time_point now() override { return clock; }
    double random_unit() override { return unit; }
    std::string random_token() override { return "token-" + std::to_string(++tokens_made); }
    std::optional<std::string> environment(std::string const& name) override
    {
        auto it = variables.find(name);
        if (it == variables.end())
            return std::nullopt;
        return it->second;
    }
    bool exists(std::filesystem::path const& path) override { return files.contains(path); }
    Result<EngineLocations> engine_locations() override { return locations; }
    void log(LogLevel level, std::string const& message) override
    {
        logs.push_back((level == LogLevel::Error ? "ERROR " : level == LogLevel::Warn ? "WARN " : "INFO ") + message);
    }
    void emit_status(EngineStatusEvent const& event) override { statuses.push_back(event); }

    std::optional<SpawnFailure> spawn_engine(LaunchPlan const& plan, std::uint64_t generation) override
    {
        plans.push_back(plan);
        actions.push_back("spawn " + std::to_string(generation));
        if (spawn_outcomes.empty())
            return std::nullopt;
        auto outcome = spawn_outcomes.front();
        spawn_outcomes.pop_front();
        return outcome;
    }
    void stop_engine(std::uint64_t generation) override { actions.push_back("stop " + std::to_string(generation)); }
    bool wait_for_exit(std::uint64_t generation, std::chrono::milliseconds limit) override
    {
        actions.push_back("wait " + std::to_string(generation) + " " + std::to_string(limit.count()) + "ms");
        if (exit_waits.empty())
            return true;
        bool ended = exit_waits.front();
        exit_waits.pop_front();
        return ended;
    }
    void release_engine(std::uint64_t generation) override
    {
        actions.push_back("release " + std::to_string(generation));
    }

    void send_after(std::chrono::milliseconds delay, SupervisorMessage message) override
    {
        actions.push_back("after " + std::to_string(delay.count()) + "ms " + message_name(message));
        timers.emplace_back(delay, std::move(message));
    }
    void probe_health(std::string const& base_url, std::uint64_t generation, std::chrono::milliseconds delay) override
    {
        actions.push_back("probe " + std::to_string(generation) + " " + base_url + " " + std::to_string(delay.count()));
    }
    void validate_token(std::string const& base_url, std::string const& token, std::uint64_t generation) override
    {
        actions.push_back("validate " + std::to_string(generation) + " " + base_url + " " + token);
    }
    void check_health(std::string const& base_url, std::uint64_t generation, std::uint64_t tick) override
    {
        actions.push_back("health " + std::to_string(generation) + " " + base_url + " tick " + std::to_string(tick));
    }
    void probe_external(std::string const& base_url, std::string const& token, std::uint64_t generation) override
    {
        actions.push_back("external " + std::to_string(generation) + " " + base_url + " " + token);
    }

    static std::string message_name(SupervisorMessage const& message)
    {
        namespace m = supervisor_message;
        if (auto const* due = std::get_if<m::RestartDue>(&message))
            return "RestartDue " + std::to_string(due->generation);
        if (auto const* due = std::get_if<m::ProbeDue>(&message))
            return "ProbeDue " + std::to_string(due->generation);
        if (auto const* timeout = std::get_if<m::WarmupTimeout>(&message))
            return "WarmupTimeout " + std::to_string(timeout->generation);
        if (auto const* tick = std::get_if<m::HealthTick>(&message))
            return "HealthTick " + std::to_string(tick->generation) + "/" + std::to_string(tick->tick);
        return "other";
    }
};

}
