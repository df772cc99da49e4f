#pragma once
#include "fs/authorised_roots.h"
#include "http/router.h"
#include "references/index_worker.h"
#include "references/store.h"

namespace fenk::engine {

struct ReferenceRouteOptions {
    bool network_catalogs = false;
};

// The library: "/v1/references*" (list, get, add, delete, import, by-doi, import-pdf, search, export),
// "/v1/citations/metadata/{key}", "/v1/index/paper" and "/v1/jobs/{id}".
void register_reference_routes(Router&, ReferenceStore&, IndexWorker&, AuthorisedRoots&, ReferenceRouteOptions);

}
