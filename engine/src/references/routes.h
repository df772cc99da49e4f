#pragma once
#include "fs/authorised_roots.h"
#include "http/router.h"
#include "references/catalogues.h"
#include "references/index_worker.h"
#include "references/store.h"

namespace fenk::engine {

// The library: "/v1/references*" (list, get, add, delete, import, by-doi, import-pdf, search, export),
// "/v1/citations/metadata/{key}", "/v1/index/paper", "/v1/jobs/{id}", and "/v1/evidence/find" and "/v1/search" over the indexed pages.
// Imports and catalogue look-ups write under a pass of `gate`, so that erasing everything stops or overtakes them.
void register_reference_routes(
    Router&, ReferenceStore&, IndexWorker&, AuthorisedRoots&, Catalogues const&, EraseGate&);

}
