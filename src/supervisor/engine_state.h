#pragma once
// The supervisor's ten internal states, the five public statuses they map onto, and the records that leave the
// shell: `EngineStatusEvent` (engine:status, engine_state), `EngineInfo` (engine_connection) and `EngineEndpoint`.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace fenk {

enum class EngineState : std::uint8_t {
    Idle,
    Spawning,
    Starting,
    Warming,
    Ready,
    Degraded,
    Restarting,
    Reconnecting,
    Failed,
    Stopping,
};

std::string_view engine_state_name(EngineState);
// Nothing for idle and stopping, which are never published.
std::optional<std::string_view> public_status(EngineState);

struct EngineStatusEvent {
    std::string status;
    std::uint64_t generation = 0;
    std::optional<std::string> reason;
    bool operator==(EngineStatusEvent const&) const = default;
};

struct EngineInfo {
    std::string base_url;
    std::string token;
    std::string state;
    bool operator==(EngineInfo const&) const = default;
};

struct EngineEndpoint {
    std::string base_url;
    std::string session_token;
    std::optional<std::string> fs_token;
    bool operator==(EngineEndpoint const&) const = default;
};

// "reason" is left out when absent, never null.
void to_json(nlohmann::json&, EngineStatusEvent const&);
void to_json(nlohmann::json&, EngineInfo const&);

}
