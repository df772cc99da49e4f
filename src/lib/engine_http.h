#pragma once
// The one HTTP client of the shell's calls to the engine: libcurl with proxies off (configured and from the
// environment), one connection cache shared by every thread, a time-out per request covering the whole exchange.
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fenk {

struct EngineHttpRequest {
    std::string method = "GET"; // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> json_body;
    std::chrono::milliseconds timeout { 0 };
};

struct EngineHttpResponse {
    long status = 0;
    std::string body;
    bool body_complete = true; // false when the exchange broke off or timed out after the status came
};

enum class EngineHttpFailure {
    TimedOut, // no response before the time-out
    Unreachable, // refused, reset, an unusable URL or header value
};

using EngineHttpOutcome = std::variant<EngineHttpResponse, EngineHttpFailure>;

EngineHttpOutcome send_engine_http(EngineHttpRequest const&);

}
