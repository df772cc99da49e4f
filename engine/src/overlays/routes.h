#pragma once
#include "http/router.h"

namespace fenk::engine {

// "/v1/overlays/groups": page-layout regions would need the layout model this engine does not ship, so there are
// none.
void register_overlay_routes(Router&);

}
