#pragma once
#include "fs/authorised_roots.h"
#include "http/router.h"
#include "references/store.h"

namespace fenk::engine {

// "/v1/files/{fileId}/page/{page}.png": a page of a registered PDF as a picture.
void register_page_routes(Router&, ReferenceStore&, AuthorisedRoots&);

}
