#pragma once
#include "http/router.h"
#include "manuscripts/store.h"

namespace fenk::engine {

// "/v1/manuscripts" and "/v1/manuscripts/{id}": list, register, update and remove manuscripts, and link
// library references to them.
void register_manuscript_routes(Router&, ManuscriptStore&);

}
