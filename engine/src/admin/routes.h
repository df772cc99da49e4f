#pragma once
#include "admin/reset.h"
#include "http/router.h"

namespace fenk::engine {

// "/v1/admin/reset": erases the user's data once the caller typed the confirmation word.
void register_admin_routes(Router&, ResetTargets);

}
