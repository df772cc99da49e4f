#pragma once
#include "fs/authorised_roots.h"
#include "http/router.h"
#include "manuscripts/store.h"
#include "references/store.h"

namespace fenk::engine {

// "/v1/manuscripts" and "/v1/manuscripts/{id}": list, register, update and remove manuscripts, link library
// references to them, write their bibliography file into the project folder and gather the evidence they rest on.
void register_manuscript_routes(Router&, ManuscriptStore&, ReferenceStore&, AuthorisedRoots&);

}
