#pragma once
#include "citations/store.h"
#include "http/router.h"
#include "references/catalogues.h"
#include "references/store.h"

namespace fenk::engine {

// Cited works ("/v1/references/{id}/citations", "…/citations/fetch" through the online catalogue), common
// citations ("/v1/citations/common") and citation suggestions for a manuscript's text ("/v1/citations/suggest").
// Fetched cited works are written under a pass of `gate`: an erase during the look-up leaves nothing of them.
void register_citation_routes(Router&, CitationStore&, ReferenceStore&, Catalogues const&, EraseGate&);

}
