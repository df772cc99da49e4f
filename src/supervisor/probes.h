#pragma once
// The supervisor's two questions to an engine: is it up and ready (/health, no token), and does it take our
// session token (/v1/capabilities). The readings of a reply are pure and tested apart from the sockets.
#include "lib/engine_http.h"
#include <chrono>
#include <optional>
#include <string>

namespace fenk {

struct HealthAnswer {
    bool reachable = false;
    bool ready = false;
    bool operator==(HealthAnswer const&) const = default;
};

HealthAnswer health_answer(EngineHttpOutcome const&);
// Nothing when the token was accepted, else the reason.
std::optional<std::string> capabilities_failure(EngineHttpOutcome const&);

HealthAnswer probe_health(std::string const& base_url, std::chrono::milliseconds timeout);
std::optional<std::string> probe_capabilities(
    std::string const& base_url, std::string const& token, std::chrono::milliseconds timeout);

}
