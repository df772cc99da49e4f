#pragma once
#include "app/config.h"
#include "http/router.h"
#include "http/service.h"
#include <cstdint>

namespace fenk::engine {

// "GET /health" and "GET /v1/capabilities": served from the first moment, warming or not.
// `venue_count`: the venues in the catalogue, known once the areas are open.
void register_health_routes(Router&, HttpService const&, EngineConfig const&, std::int64_t venue_count = 0);

nlohmann::json capabilities(EngineConfig const&, std::int64_t venue_count);

}
