#include "agent_config/routes.h"
#include "http/body.h"

namespace fenk::engine {

static Reply failure(Error const& error)
{
    if (error.text.starts_with("Unknown provider: "))
        return Reply::error(422, error.text);
    if (error.text.find(" must be ") != std::string::npos || error.text == "request body is not a JSON object")
        return Reply::error(400, error.text);
    return Reply::error(500, "internal engine error: " + error.text);
}

static Reply read(AgentConfigStore& store)
{
    auto config = store.current();
    if (!config)
        return failure(config.error());
    return Reply::json(agent_config_json(*config));
}

static Reply update(AgentConfigStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return failure(body.error());
    auto changes = decode_agent_config_changes(*body);
    if (!changes)
        return failure(changes.error());
    auto config = store.update(*changes);
    if (!config)
        return failure(config.error());
    return Reply::json(agent_config_json(*config));
}

void register_agent_config_routes(Router& router, AgentConfigStore& store)
{
    router.add("GET", "/v1/agent/config", [&store](Request const&, RouteParams const&) { return read(store); });
    router.add("PATCH", "/v1/agent/config", [&store](Request const& request, RouteParams const&) { return update(store, request); });
}

}
