#pragma once
// What the supervisor's actor receives. Messages of helper tasks carry the engine generation that was current when
// the task began, so a late one about a replaced engine is recognised and dropped.
#include "supervisor/engine_state.h"
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace fenk {

namespace supervisor_message {

struct Start { };
struct Restart { };
struct Shutdown {
    std::function<void()> reply;
};
struct Connection {
    std::function<void(std::optional<EngineInfo>)> reply;
};
struct FsConnection {
    std::function<void(std::optional<EngineEndpoint>)> reply;
};
struct Status {
    std::function<void(std::optional<EngineStatusEvent>)> reply;
};
struct Handshake {
    std::uint64_t generation;
    std::uint16_t port;
};
struct Exited {
    std::uint64_t generation;
    std::optional<std::int32_t> code;
};
struct WarmupTimeout {
    std::uint64_t generation;
};
struct ProbeDue {
    std::uint64_t generation;
    std::chrono::milliseconds delay;
};
struct ProbeResult {
    std::uint64_t generation;
    std::chrono::milliseconds delay;
    bool reachable;
    bool ready;
};
struct ValidationResult {
    std::uint64_t generation;
    std::optional<std::string> failure;
};
struct ExternalProbeResult {
    std::uint64_t generation;
    std::optional<std::string> failure;
};
struct HealthTick {
    std::uint64_t generation;
    std::uint64_t tick;
};
struct HealthResult {
    std::uint64_t generation;
    std::uint64_t tick;
    bool reachable;
    bool ready;
};
struct RestartDue {
    std::uint64_t generation;
};

}

using SupervisorMessage = std::variant<supervisor_message::Start, supervisor_message::Restart,
    supervisor_message::Shutdown, supervisor_message::Connection, supervisor_message::FsConnection,
    supervisor_message::Status, supervisor_message::Handshake, supervisor_message::Exited,
    supervisor_message::WarmupTimeout, supervisor_message::ProbeDue, supervisor_message::ProbeResult,
    supervisor_message::ValidationResult, supervisor_message::ExternalProbeResult, supervisor_message::HealthTick,
    supervisor_message::HealthResult, supervisor_message::RestartDue>;

}
