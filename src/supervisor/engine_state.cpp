#include "supervisor/engine_state.h"

namespace fenk {

std::string_view engine_state_name(EngineState state)
{
    switch (state) {
    case EngineState::Idle:
        return "idle";
    case EngineState::Spawning:
        return "spawning";
    case EngineState::Starting:
        return "starting";
    case EngineState::Warming:
        return "warming";
    case EngineState::Ready:
        return "ready";
    case EngineState::Degraded:
        return "degraded";
    case EngineState::Restarting:
        return "restarting";
    case EngineState::Reconnecting:
        return "reconnecting";
    case EngineState::Failed:
        return "failed";
    case EngineState::Stopping:
        return "stopping";
    }
    return "idle";
}

std::optional<std::string_view> public_status(EngineState state)
{
    switch (state) {
    case EngineState::Spawning:
    case EngineState::Starting:
        return "starting";
    case EngineState::Warming:
    case EngineState::Degraded:
        return "warming";
    case EngineState::Ready:
        return "ready";
    case EngineState::Restarting:
        return "restarting";
    case EngineState::Reconnecting:
    case EngineState::Failed:
        return "failed";
    case EngineState::Idle:
    case EngineState::Stopping:
        return std::nullopt;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, EngineStatusEvent const& event)
{
    json = nlohmann::json::object();
    json["status"] = event.status;
    json["generation"] = event.generation;
    if (event.reason)
        json["reason"] = *event.reason;
}

void to_json(nlohmann::json& json, EngineInfo const& info)
{
    json = nlohmann::json { { "baseUrl", info.base_url }, { "token", info.token }, { "state", info.state } };
}

}
