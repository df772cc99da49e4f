#include "overlays/routes.h"

namespace fenk::engine {

void register_overlay_routes(Router& router)
{
    router.add("GET", "/v1/overlays/groups", [](Request const&, RouteParams const&) {
        return Reply::json({ { "groups", nlohmann::json::array() } });
    });
}

}
