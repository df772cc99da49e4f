#pragma once
#include "app/config.h"
#include "http/router.h"
#include "http/service.h"

namespace fenk::engine {

// "GET /health" and "GET /v1/capabilities": served from the first moment, warming or not.
void register_health_routes(Router&, HttpService const&, EngineConfig const&);

nlohmann::json capabilities(EngineConfig const&);

}
