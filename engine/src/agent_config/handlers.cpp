#include "agent_config/routes.h"
#include "http/body.h"

namespace fenk::engine {

static Reply read(AgentConfigStore& store)
{
    auto config = store.current();
    if (!config)
        return Reply::failure(config.error(), FailedAs::EngineError);
    return Reply::json(agent_config_json(*config));
}

static Reply update(AgentConfigStore& store, Request const& request)
{
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto changes = decode_agent_config_changes(*body);
    if (!changes)
        return Reply::failure(changes.error());
    auto config = store.update(*changes);
    if (!config)
        return Reply::failure(config.error(), FailedAs::EngineError);
    return Reply::json(agent_config_json(*config));
}

void register_agent_config_routes(Router& router, AgentConfigStore& store)
{
    router.add("GET", "/v1/agent/config", [&store](Request const&, RouteParams const&) { return read(store); });
    router.add("PATCH", "/v1/agent/config",
        [&store](Request const& request, RouteParams const&) { return update(store, request); });
}

}
