#pragma once
// Everything the supervisor does to the world. `Supervisor` passes the real one; tests pass a recording fake with a
// fake clock and a fixed random value.
#include "base/result.h"
#include "lib/log.h"
#include "supervisor/engine_state.h"
#include "supervisor/messages.h"
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fenk {

using namespace std::chrono_literals;

// The rules' time constants; tests scale them down.
struct SupervisorTimings {
    std::chrono::milliseconds warmup_limit = 60s;
    std::chrono::milliseconds first_probe_delay = 500ms;
    std::chrono::milliseconds longest_probe_delay = 2000ms;
    std::chrono::milliseconds probe_timeout = 4s;
    std::chrono::milliseconds health_interval = 10s;
    std::chrono::milliseconds external_probe_limit = 60s;
    std::chrono::milliseconds crash_window = 180s;
    std::chrono::milliseconds backoff_base = 1000ms;
    std::chrono::milliseconds backoff_cap = 30000ms;
    std::chrono::milliseconds first_stop_wait = 5s;
    std::chrono::milliseconds second_stop_wait = 500ms;
};

// Where the engine reaches the shell's compile and history commands (commands/tool_relay.h).
struct HostToolsAddress {
    std::filesystem::path socket;
    std::string token;
};

struct EngineLocations {
    std::filesystem::path resources_dir;
    std::filesystem::path named_engine; // an engine executable the caller names (tests); empty: none
    std::filesystem::path data_dir; // the shell's data folder, which holds the engine's; empty: unknown
    std::optional<HostToolsAddress> host_tools; // none: the assistant's compile and history tools say why
};

using EnvironmentOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct LaunchPlan {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    EnvironmentOverrides environment; // set over the shell's own environment
};

struct SpawnFailure {
    std::string text; // the system's text
    bool not_found = false;
};

class SupervisorEffects {
public:
    virtual ~SupervisorEffects() = default;

    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual double random_unit() = 0; // uniform in [0, 1)
    virtual std::string random_token() = 0; // 24 random bytes as 48 lowercase hex digits
    // Nothing when unset or not valid UTF-8.
    virtual std::optional<std::string> environment(std::string const& name) = 0;
    virtual bool exists(std::filesystem::path const&) = 0;
    virtual Result<EngineLocations> engine_locations() = 0;
    virtual void log(LogLevel, std::string const& message) = 0;
    virtual void emit_status(EngineStatusEvent const&) = 0;

    // On success the process of `generation` runs with its exit monitor and output reader.
    virtual std::optional<SpawnFailure> spawn_engine(LaunchPlan const&, std::uint64_t generation) = 0;
    // Terminates the process of `generation` (its whole group); nothing when it has ended.
    virtual void stop_engine(std::uint64_t generation) = 0;
    // True when that process has ended or ends within `limit`.
    virtual bool wait_for_exit(std::uint64_t generation, std::chrono::milliseconds limit) = 0;
    // Forgets that process; its monitor still reports its exit.
    virtual void release_engine(std::uint64_t generation) = 0;

    virtual void send_after(std::chrono::milliseconds delay, SupervisorMessage) = 0;
    virtual void probe_health(std::string const& base_url, std::uint64_t generation, std::chrono::milliseconds delay)
        = 0;
    virtual void validate_token(std::string const& base_url, std::string const& token, std::uint64_t generation) = 0;
    virtual void check_health(std::string const& base_url, std::uint64_t generation, std::uint64_t tick) = 0;
    virtual void probe_external(std::string const& base_url, std::string const& token, std::uint64_t generation) = 0;
};

}
