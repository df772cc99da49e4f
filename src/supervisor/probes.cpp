#include "supervisor/probes.h"
#include <nlohmann/json.hpp>

namespace fenk {

HealthAnswer health_answer(EngineHttpOutcome const& outcome)
{
    auto const* response = std::get_if<EngineHttpResponse>(&outcome);
    if (!response)
        return { false, false };
    if (response->status != 200)
        return { true, false };
    // Only an explicit "ready": false holds the engine back; anything unreadable counts as ready.
    if (!response->body_complete)
        return { true, true };
    auto const body = nlohmann::json::parse(response->body, nullptr, false);
    if (body.is_object()) {
        auto const ready = body.find("ready");
        if (ready != body.end() && ready->is_boolean())
            return { true, ready->get<bool>() };
    }
    return { true, true };
}

std::optional<std::string> capabilities_failure(EngineHttpOutcome const& outcome)
{
    auto const* response = std::get_if<EngineHttpResponse>(&outcome);
    if (!response)
        return "cannot reach the engine";
    if (response->status == 401 || response->status == 403)
        return "engine rejected the session token";
    if (response->status >= 200 && response->status <= 299)
        return std::nullopt;
    return "engine returned " + std::to_string(response->status);
}

HealthAnswer probe_health(std::string const& base_url, std::chrono::milliseconds timeout)
{
    return health_answer(send_engine_http(
        { .method = "GET", .url = base_url + "/health", .headers = {}, .json_body = {}, .timeout = timeout }));
}

std::optional<std::string> probe_capabilities(
    std::string const& base_url, std::string const& token, std::chrono::milliseconds timeout)
{
    return capabilities_failure(send_engine_http({ .method = "GET",
        .url = base_url + "/v1/capabilities",
        .headers = { { "Authorization", "Bearer " + token } },
        .json_body = {},
        .timeout = timeout }));
}

}
