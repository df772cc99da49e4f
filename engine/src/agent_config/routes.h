#pragma once
#include "agent_config/agent_config.h"
#include "http/router.h"

namespace fenk::engine {

// "GET" and "PATCH /v1/agent/config".
void register_agent_config_routes(Router&, AgentConfigStore&);

}
